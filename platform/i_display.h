// What the window code (video/window) asks of the display system beneath it:
// X11 in platform/x11/, Windows in platform/win/.
#pragma once

struct BITMAP;
struct RGB;

// One monitor's place and size on the display.
struct MonitorArea {
    int x, y, w, h;
};

// Called before allegro_init. On X11: Allegro's keyboard opens an input
// method, and Xlib's built-in one first parses the locale's whole table of
// compose sequences, some 30 ms, most of start-up's own time. The panel
// takes digits, Enter, F1 and Esc, none of them composed, so unless the user
// has chosen a compose file, the program's connection gets an empty one.
void display_prepare_input();

// The monitor the panel opens on. X11: the first that Xinerama lists (on
// Xorg that is the primary), else RandR's primary or first monitor, else the
// whole X screen. Needs allegro_init.
MonitorArea panel_monitor();

// When the connection to the display breaks (the user logs out, the X
// server stops or crashes), Xlib's default would print its own lines and
// end the program on the spot. Instead `on_lost` runs, on whichever thread
// found the break, and the program ends with status 1. Set after
// allegro_init.
void on_display_lost(void (*on_lost)());

// The graphics driver to ask for first, for a window or for full screen.
int display_window_driver(bool fullscreen);

// Called once the mode is set: in full screen the X side asks the window
// manager for the window's full-screen state on monitor `m` (and asks again
// with the first picture shown a second later).
void display_window_opened(MonitorArea m, bool fullscreen);

// Called once the picture is on the screen: the X side sends it on to the
// server while the loop runs X input itself (platform/x11/i_loop_io).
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
