// What start-up, the window code (video/window) and the keyboard (input/keys)
// ask of the display system beneath them: on Linux a Wayland compositor
// (platform/wayland/) or an X server (platform/x11/), one chosen at start
// (platform/linux/i_display.cpp); Windows in platform/win/.
#pragma once

struct BITMAP;
struct RGB;

// One monitor's place and size on the display.
struct MonitorArea {
    int x, y, w, h;
};

// Which display system to use, where there is a choice (Linux): a Wayland
// session's compositor when WAYLAND_DISPLAY names one that answers, else
// the X server; or only the one asked for.
enum DisplayChoice { DISPLAY_ANY, DISPLAY_X11, DISPLAY_WAYLAND };

// Starts the graphics library on the display system; returns 0, or
// nonzero with allegro_error saying why. On X11 and Windows that is
// allegro_init; on Wayland Allegro starts without a system of its own
// (bitmaps, the mixer and the configuration need none) and the program
// connects to the compositor itself.
//
// On X11, Allegro's keyboard opens an input method, and Xlib's built-in one
// first parses the locale's whole table of compose sequences, some 30 ms,
// most of start-up's own time. The panel takes digits, Enter, F1 and Esc,
// none of them composed, so unless the user has chosen a compose file, the
// program's connection gets an empty one.
//
// When the display goes away under the program later, the system would end
// it on the spot. Instead `on_lost` runs with what happened, on whichever
// thread heard of it, and the program ends with status 1. On X11 that is
// the connection breaking (the user logs out, the X server stops or
// crashes), where Xlib's default would print its own lines and exit; on
// Windows the end of the session (logging off, shutting down) told to the
// window, after which Windows ends the program. (A program with a console
// hears of that as a console event as well, platform/i_signal.h.)
int display_start(DisplayChoice choice, void (*on_lost)(const char *what));

// The display system started: "x11", "wayland" or "windows".
const char *display_system_name();

// The monitor the panel opens on, in the display's own pixels. X11: the
// first that Xinerama lists (on Xorg that is the primary), else RandR's
// primary or first monitor, else the whole X screen; needs allegro_init.
// Wayland: the compositor's first output, in its device pixels whatever
// the desktop's scale.
MonitorArea panel_monitor();

// Sets the graphics mode of the panel's window, `w` x `h` at 8 bits a
// pixel, for monitor `m`, in a window or full screen; returns
// set_gfx_mode's status. On X11 full screen is a window the monitor's size,
// which the window manager is asked to show in its full-screen state (and
// asked again a second later, platform/x11/x_display.cpp); on Wayland the
// toplevel asks the compositor for full screen, and the compositor's
// configure gives the size; on Windows a window is Allegro's GDI window
// and full screen DirectDraw's own mode. Called again, on Wayland the
// same window takes the new size; on X11 and Windows the mode is set anew.
int display_set_mode(MonitorArea m, int w, int h, bool fullscreen);

// The bitmap the window shows, the window's size in the display's pixels:
// Allegro's screen on Windows, and on X11 at the size the mode asked for;
// a bitmap of the program's own on Wayland, and on X11 at a size the
// window manager gave (platform/x11/x_window_size.cpp). Null before
// display_set_mode.
BITMAP *display_screen();

// What was drawn in a rectangle of display_screen() goes to the window.
// Nothing to do where display_screen() is Allegro's screen, which sends
// what is drawn on it as it is drawn; on Wayland the rectangle is the
// damage of the next commit, and on X11 it is put in the window, both
// before the loop's next wait.
void display_damaged(int x, int y, int w, int h);

// `hook` runs when the window's close button is pressed (X11, Windows:
// Allegro's close button callback; Wayland: the toplevel's close).
void display_on_close(void (*hook)());

// `hook(w, h)` runs when the window has a new size, the compositor's or
// the window manager's (full screen, maximised, or back to the window's
// own size): display_screen() is then a new bitmap of w x h, to be drawn
// whole. It runs on the thread that runs the loop's waits.
void display_on_resize(void (*hook)(int w, int h));

// Names the program's window `title` before it is shown, and gives it the
// icon `icon` (8 bits a pixel in `palette`, at most DISPLAY_ICON_SIDE a
// side; none when null) for the desktop's task switcher and window list.
// On X11 that is also its class, WM_CLASS "vornquist", "Vornquist", which
// desktops match with the menu entry's StartupWMClass, and _NET_WM_ICON; on
// Windows the window class is Allegro's and the .exe's resources name the
// program and give its icon.
enum { DISPLAY_ICON_SIDE = 64 };
void display_name_window(const char *title, BITMAP *icon, const RGB *palette);

// While `once`, the display system sends a held key as one press held
// down, never as releases and presses again: X11's detectable autorepeat.
// Allegro then drops the repeats as presses of a key that is down.
void display_take_held_keys_once(bool once);

// Whether the display system still has the key with Allegro's `scancode`
// down; `released` tells whether a release of it has come since the
// program began to watch it. On X11 a release may not be the key's (one
// sent by another client, or the one Allegro makes up when its window
// loses the focus, leaves the key down at the server, which goes on
// repeating it), and the key's own release may have gone to a window that
// was closed: the server's own record of its keys answers. On Windows
// every release is the key's and comes to the window: the key is down
// until its release has come.
bool display_key_down(int scancode, bool released);
