// The 320x200, 256-colour display. Allegro has no VGA driver under X11, so
// the mode is a window of that size and depth.
#pragma once

#include <cstddef>

// Opens the window titled "Vornquist", windowed autodetection first. The
// clock keeps running while the window is not focused, and its close button
// asks the frame loop to end. On failure, describes why in `why` and
// returns false.
bool open_panel_window(char *why, size_t why_size);
