// The X11 window at the size the window manager gives it
// (platform/x11/x_window_size.cpp), for the display side (x_display.cpp)
// and the loop's waits (x_input.cpp).
#pragma once

struct BITMAP;

// After each set_gfx_mode: the window shows Allegro's screen, at the
// mode's size, and follows the window manager's sizes from here on.
void follow_size_from_mode();

// `hook(w, h)` runs when the window has taken a new size and
// window_bitmap() is a new one of w x h, to be drawn whole.
void on_window_size(void (*hook)(int w, int h));

// Whether the window manager gave the window a size not followed yet.
bool window_size_pending();

// The window laid out at the size it was given last, and the hook run;
// on the thread that runs the loop's waits, after a round of input.
void follow_window_size();

// What the window shows: Allegro's screen at the mode's size, a bitmap of
// the program's own at another.
BITMAP *window_bitmap();

// A rectangle drawn on window_bitmap(), which put_window_damage puts in
// the window (Allegro's screen sends its own as it is drawn).
void window_damaged(int x, int y, int w, int h);
void put_window_damage();
