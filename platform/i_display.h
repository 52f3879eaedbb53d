// What the window code (i_video) asks of the display system beneath it: X11
// here, Windows in platform/win/. The monitor, the lost display and the
// input method are in i_video.h, which both sides implement with these.
#pragma once

#include "platform/i_video.h"

// The graphics driver to ask for first, for a window or for full screen.
int display_window_driver(bool fullscreen);

// Called once the mode is set: in full screen the X side asks the window
// manager for the window's full-screen state on monitor `m` (and asks again
// with the first picture shown a second later).
void display_window_opened(MonitorArea m, bool fullscreen);

// Called once the picture is on the screen: the X side sends it on to the
// server while Allegro's background thread is held.
void display_picture_shown();
