// What the window code (i_video) asks of the display system beneath it: X11
// here, Windows in platform/win/. The monitor, the lost display and the
// input method are in i_video.h, which both sides implement with these.
#pragma once

#include "platform/i_video.h"

struct RGB;

// The graphics driver to ask for first, for a window or for full screen.
int display_window_driver(bool fullscreen);

// Called once the mode is set: in full screen the X side asks the window
// manager for the window's full-screen state on monitor `m` (and asks again
// with the first picture shown a second later).
void display_window_opened(MonitorArea m, bool fullscreen);

// Called once the picture is on the screen: the X side sends it on to the
// server while the loop runs X input itself (i_loop_io).
void display_picture_shown();

// Names the program's window before it is shown: on X11 its class,
// WM_CLASS "vornquist", "Vornquist", which desktops match with the menu
// entry's StartupWMClass. (On Windows the window class is Allegro's and
// the .exe's resources name the program.)
void display_name_window();

// Gives the window the icon `icon` (8 bits a pixel in `palette`, at most
// DISPLAY_ICON_SIDE a side) for the desktop's task switcher and window
// list: X11's _NET_WM_ICON. On Windows the .exe's own icon is used.
enum { DISPLAY_ICON_SIDE = 64 };
void display_set_icon(BITMAP *icon, const RGB *palette);

// While `once`, the display system sends a held key as one press held
// down, never as releases and presses again: X11's detectable autorepeat.
// Allegro then drops the repeats as presses of a key that is down.
void display_take_held_keys_once(bool once);
