// Start-up: the console dialogue, the library services, the loading of the
// panel's pictures and sounds, and the first values of the slots.
#pragma once

extern const char INTRO_TEXT[];
extern const char SOUND_MENU_TEXT[];

// Prints the introduction, waits for a key, clears the screen, prints the
// sound menu and returns the menu key's character code.
int run_console_dialogue();

// Everything between the menu key and the first frame. Prints one line on
// standard error and exits with status 1 when the window cannot be opened
// or the panel picture cannot be used.
void start_up(int menu_key);

// The frame-loop state as it is before the first frame.
void reset_frame_state();
