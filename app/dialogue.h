// The dialogue before the panel: the introduction, then the sound menu,
// whose key chooses the sound driver.
#pragma once

#include "app/options.h"

extern const char INTRO_TEXT[];
extern const char SOUND_MENU_TEXT[];

// Prints the introduction, waits for a key, clears the screen, prints the
// sound menu and returns the menu key's character code.
int run_console_dialogue();

// The same dialogue on a text screen in the program's window, at the scale
// and in the full screen `options` ask for. The close button ends the
// program at once, with status 0.
int run_window_dialogue(const LaunchOptions &options);

// The menu key: '1' to '4' when the command line or the settings file
// answered the menu (options.sound, no dialogue), else the key of the dialogue: in the
// window when standard input can give no key (console_has_no_input, asked
// before the library started), in the terminal otherwise.
int choose_sound(const LaunchOptions &options, bool no_console_input);
