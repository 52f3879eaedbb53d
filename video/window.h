// The 320x200, 256-colour display. Allegro has no VGA driver under X11, so
// the mode is a window of that depth. The picture is still composed at
// 320x200; the window shows it enlarged by a whole number, each pixel a
// square block, or covers the monitor with it centred on black.
#pragma once

#include <cstddef>

#include "platform/i_display.h"

struct BITMAP;

enum { PICTURE_W = 320, PICTURE_H = 200 };

// The largest scale whose window is at most half the monitor's height, at
// least 1 and at most 16; and the largest that fits the monitor, at least 1.
int default_scale(MonitorArea m);
int fullscreen_scale(MonitorArea m);

// Opens the window titled "Vornquist", windowed autodetection first: the
// picture at `scale` (0 chooses default_scale), or, in full screen, a
// window that covers the monitor and asks the window manager for its
// full-screen state. The clock keeps running while the window is not
// focused, and its close button asks the frame loop to end. A window of the
// same size that open_early_window opened is kept and cleared. On failure,
// describes why in `why` and returns false.
bool open_panel_window(int scale, bool fullscreen, char *why, size_t why_size);

// Where a picture lies in the window: each of its pixels a block of
// scale x scale screen pixels, its top-left corner at x, y.
struct PictureLayout {
    int scale;
    int x, y;
};

// Opens the window, titled "Vornquist", for a picture of w x h shown
// before the panel (the dialogue's text screen). It is the window the panel
// will have, when that can show the picture at a whole scale; otherwise it
// is sized by the panel's rule applied to the picture (the largest scale
// whose height is at most half the monitor's, at least 1), and the panel's
// window replaces it later. In full screen it covers the monitor. The
// picture goes at the largest whole scale that fits, centred; the close
// button asks to quit (quit_requested). On failure, describes why in `why`
// and returns false.
bool open_early_window(int w, int h, int panel_scale, bool fullscreen, PictureLayout *at, void (*redraw)(),
                       char *why, size_t why_size);

// Where a w x h picture lies in a screen_w x screen_h window: at the
// largest whole scale that fits (at least 1), centred. The window follows
// this when the compositor or the window manager gives it a new size,
// `redraw` drawing the early window's picture again.
PictureLayout fit_picture(int screen_w, int screen_h, int w, int h);

// Puts a 320x200 picture on the screen at the layout's scale and place,
// and keeps a copy of it as the picture on the screen.
void show_picture(BITMAP *picture);

// show_picture, unless the picture is the same as the one on the screen:
// most frames are, and sending them to the X server again would cost CPU
// there for nothing.
void present_picture(BITMAP *picture);

// The copy of the 320x200 picture that the screen shows now, at any scale.
// Null before anything was shown.
BITMAP *picture_on_screen();
