// The 320x200, 256-colour display. Allegro has no VGA driver under X11, so
// the mode is a window of that size and depth.
#pragma once

#include <cstddef>

// Called before allegro_init. Allegro's X11 keyboard opens an input method,
// and Xlib's built-in one first parses the locale's whole table of compose
// sequences: some 30 ms, most of start-up's own time. The panel takes
// digits, Enter, F1 and Esc, none of them composed, so unless the user has
// chosen a compose file, the program's connection gets an empty one.
void prepare_x_input();

// Opens the window titled "Vornquist", windowed autodetection first. The
// clock keeps running while the window is not focused, and its close button
// asks the frame loop to end. On failure, describes why in `why` and
// returns false.
bool open_panel_window(char *why, size_t why_size);
