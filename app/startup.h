// Start-up: the graphics library and the settings, the dialogue (in the
// terminal, or in the window when there is no terminal), the library
// services, the loading of the panel's pictures and sounds, and the first
// values of the slots.
#pragma once

extern const char INTRO_TEXT[];
extern const char SOUND_MENU_TEXT[];

// Starts the graphics library and reads the settings file, which may answer
// the sound menu. Prints one line on standard error and exits with status 1
// when the library cannot start (no X display).
void start_library();

// Prints the introduction, waits for a key, clears the screen, prints the
// sound menu and returns the menu key's character code.
int run_console_dialogue();

// The same dialogue on a text screen in the program's window. The close
// button ends the program at once, with status 0.
int run_window_dialogue();

// The menu key: '1' to '4' when the command line or the settings file
// answered the menu (no dialogue), else the key of the dialogue: in the
// window when standard input can give no key (console_has_no_input, asked
// before the library started), in the terminal otherwise.
int choose_sound(bool no_console_input);

// Everything between the menu key and the first frame. Prints one line on
// standard error and exits with status 1 when the window cannot be opened
// or the panel picture cannot be used.
void start_up(int menu_key);

// The frame-loop state as it is before the first frame.
void reset_frame_state();
