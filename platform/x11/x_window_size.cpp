// The X11 window at a size of the window manager's (full screen, maximised,
// a tile): Allegro's screen and its XImage keep the size the mode asked
// for, so at another size the window shows a bitmap of the program's own,
// the window's size, through an XImage of its own in the visual's format,
// converted through the current palette and put in the window rectangle by
// rectangle before the loop's waits. Back at the mode's size the window
// shows Allegro's screen again, as it did from the start.
//
// What this relies on in Allegro 4.4 (4.4.3.1, the release Debian ships),
// beyond its public functions, all of it from <xalleg.h>; the tests named
// fail if any of it changes (full screen asked of the window manager and
// left again, the window exposed in full screen: tests/e2e/test_desktop.py,
// FollowsTheWindowManager, under openbox; tests/e2e/test_compositors.py,
// test_full_screen_asked_and_left_again_..., under mutter, KWin and sway):
//
// - `_xwin.display` and `_xwin.screen`, the connection and the X screen;
//   `_xwin.wm_window`, the outer window the window manager sizes, and
//   `_xwin.window`, the window inside it that Allegro draws in, which
//   Allegro makes the mode's size and never resizes: it is resized here to
//   the outer window's size, its visual and depth the outer window's.
// - `_xwin_window_redrawer`, the hook through which Allegro puts its
//   XImage in the window, both for what is drawn on `screen` and for an
//   exposed part of the window (Expose, in its input handler). At another
//   size it puts the program's own image instead, so that neither an
//   exposure nor a stray drawing on `screen` shows Allegro's smaller
//   picture. It runs with Allegro's X lock held (XLOCK/XUNLOCK), which is
//   taken around every Xlib call here.
// - Allegro's window manager hints on the outer window: a minimum and a
//   maximum both the mode's size (set_gfx_mode sets them, once). The
//   maximum goes, so that the window manager may make the window larger.
//
// Allegro's input handler (x_input.cpp) reads the connection and drops the
// ConfigureNotify events it reads. Xlib's hook for converting an event off
// the wire (XESetWireToEvent, the extension writers' interface of
// <X11/Xlibint.h>) notes the outer window's new size whoever reads it; the
// loop's waits follow it after each round of input (follow_window_size).
#include "platform/x11/x_window_size.h"

#include <allegro.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <xalleg.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>

// The outer window's size as the last ConfigureNotify gave it, width in the
// high half, height in the low; 0 when none has come since it was followed.
static std::atomic<uint32_t> size_pending(0);

static Bool (*xlib_configure_notify)(Display *d, XEvent *re, xEvent *event) = nullptr;
static void (*allegro_redrawer)(int x, int y, int w, int h) = nullptr;
static void (*resize_hook)(int w, int h) = nullptr;

// At a size other than the mode's: the program's own bitmap and image, the
// window's size; null at the mode's size.
static BITMAP *own_bitmap = nullptr;
static XImage *own_image = nullptr;
// The window's visual, read when the mode was set; whether it is one whose
// pixels this code makes (true colour).
static Visual *window_visual = nullptr;
static int window_depth = 0;
static bool visual_usable = false;
// The image's pixel for each palette index, and the palette they were made
// from; whether they are made.
static unsigned long pixel_of[256];
static PALETTE converted_with;
static bool converted = false;
// What was drawn on the own bitmap since it was last put in the window:
// one rectangle, x0 <= x < x1, y0 <= y < y1 (empty when x1 <= x0).
static int dirty_x0, dirty_y0, dirty_x1, dirty_y1;

static Bool note_configure(Display *d, XEvent *re, xEvent *event)
{
    Bool kept = xlib_configure_notify(d, re, event);
    if (kept && re->type == ConfigureNotify && re->xconfigure.window == _xwin.wm_window &&
        re->xconfigure.width > 0 && re->xconfigure.height > 0 && re->xconfigure.width < 65536 &&
        re->xconfigure.height < 65536)
        size_pending.store((uint32_t)re->xconfigure.width << 16 | (uint32_t)re->xconfigure.height);
    return kept;
}

// Puts a rectangle of the own image in the window (clipped to it). With
// Allegro's X lock held.
static void put_own_image(int x, int y, int w, int h)
{
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > own_image->width)
        w = own_image->width - x;
    if (y + h > own_image->height)
        h = own_image->height - y;
    if (w <= 0 || h <= 0)
        return;
    XPutImage(_xwin.display, _xwin.window, DefaultGC(_xwin.display, _xwin.screen), own_image, x, y, x, y,
              (unsigned)w, (unsigned)h);
}

static void redraw_window(int x, int y, int w, int h)
{
    if (own_image == nullptr)
        allegro_redrawer(x, y, w, h);
    else
        put_own_image(x, y, w, h);
}

// The levels a colour mask holds and where they lie.
static void mask_place(unsigned long mask, int *shift, unsigned long *levels)
{
    *shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        (*shift)++;
    }
    *levels = mask + 1;
}

// A palette index's pixel in the visual: each 6-bit level on the visual's
// scale as Allegro's own conversion makes it (level * (levels - 1) / 63),
// so the window shows the same colours at any size.
static void make_pixels(const PALETTE pal)
{
    int rs, gs, bs;
    unsigned long rl, gl, bl;
    mask_place(window_visual->red_mask, &rs, &rl);
    mask_place(window_visual->green_mask, &gs, &gl);
    mask_place(window_visual->blue_mask, &bs, &bl);
    for (int i = 0; i < 256; i++) {
        pixel_of[i] = ((pal[i].r & 63) * (rl - 1) / 63) << rs | ((pal[i].g & 63) * (gl - 1) / 63) << gs |
                      ((pal[i].b & 63) * (bl - 1) / 63) << bs;
    }
    memcpy(converted_with, pal, sizeof converted_with);
    converted = true;
}

// The rectangle of the own bitmap into the own image, through pixel_of.
static void convert(int x0, int y0, int x1, int y1)
{
    uint32_t one = 1;
    int native_order = *(unsigned char *)&one == 1 ? LSBFirst : MSBFirst;
    bool words = own_image->bits_per_pixel == 32 && own_image->byte_order == native_order;
    for (int y = y0; y < y1; y++) {
        const unsigned char *src = own_bitmap->line[y];
        if (words) {
            uint32_t *dst = (uint32_t *)(own_image->data + (size_t)y * own_image->bytes_per_line);
            for (int x = x0; x < x1; x++)
                dst[x] = (uint32_t)pixel_of[src[x]];
        } else {
            for (int x = x0; x < x1; x++)
                XPutPixel(own_image, x, y, pixel_of[src[x]]);
        }
    }
}

static void drop_own_picture()
{
    if (own_image != nullptr)
        XDestroyImage(own_image);  // frees its pixels too
    own_image = nullptr;
    if (own_bitmap != nullptr)
        destroy_bitmap(own_bitmap);
    own_bitmap = nullptr;
    dirty_x1 = dirty_x0 = 0;
}

// A black bitmap and image of w x h; false, with neither, when they
// cannot be made. With Allegro's X lock held.
static bool make_own_picture(int w, int h)
{
    BITMAP *b = create_bitmap_ex(8, w, h);
    XImage *image = XCreateImage(_xwin.display, window_visual, (unsigned)window_depth, ZPixmap, 0, nullptr,
                                 (unsigned)w, (unsigned)h, 32, 0);
    char *data = image != nullptr ? (char *)calloc((size_t)image->bytes_per_line, (size_t)h) : nullptr;
    if (b == nullptr || data == nullptr) {
        if (b != nullptr)
            destroy_bitmap(b);
        if (image != nullptr)
            XDestroyImage(image);
        return false;
    }
    image->data = data;
    clear_bitmap(b);
    own_bitmap = b;
    own_image = image;
    converted = false;
    return true;
}

void follow_size_from_mode()
{
    Display *d = _xwin.display;
    if (d == nullptr || _xwin.wm_window == None || _xwin.window == None)
        return;
    XLOCK();
    drop_own_picture();
    if (xlib_configure_notify == nullptr)
        xlib_configure_notify = XESetWireToEvent(d, ConfigureNotify, note_configure);
    if (allegro_redrawer == nullptr) {
        allegro_redrawer = _xwin_window_redrawer;
        _xwin_window_redrawer = redraw_window;
    }
    XWindowAttributes a;
    int outer_w = 0, outer_h = 0;
    if (XGetWindowAttributes(d, _xwin.wm_window, &a)) {
        window_visual = a.visual;
        window_depth = a.depth;
        outer_w = a.width;
        outer_h = a.height;
    }
    visual_usable = window_visual != nullptr && window_visual->c_class == TrueColor &&
                    window_visual->red_mask != 0 && window_visual->green_mask != 0 && window_visual->blue_mask != 0;
    // The window may be no smaller than the mode, and as large as the
    // window manager likes.
    XSizeHints *hints = XAllocSizeHints();
    if (hints != nullptr && visual_usable) {
        hints->flags = PMinSize | PBaseSize;
        hints->min_width = hints->base_width = SCREEN_W;
        hints->min_height = hints->base_height = SCREEN_H;
        XSetWMNormalHints(d, _xwin.wm_window, hints);
    }
    if (hints != nullptr)
        XFree(hints);
    XUNLOCK();
    // A window the window manager holds at a size of its own already (full
    // screen, and a new mode asked for) sends no new size: it is followed
    // at the next round of input.
    if (outer_w > 0 && outer_h > 0 && (outer_w != SCREEN_W || outer_h != SCREEN_H))
        size_pending.store((uint32_t)outer_w << 16 | (uint32_t)outer_h);
}

void on_window_size(void (*hook)(int w, int h))
{
    resize_hook = hook;
}

bool window_size_pending()
{
    return size_pending.load() != 0;
}

void follow_window_size()
{
    uint32_t size = size_pending.exchange(0);
    if (size == 0 || _xwin.display == nullptr || screen == nullptr)
        return;
    int w = (int)(size >> 16), h = (int)(size & 0xFFFF);
    BITMAP *shown = window_bitmap();
    if (w == shown->w && h == shown->h)
        return;
    bool own_size = w == SCREEN_W && h == SCREEN_H;
    XLOCK();
    drop_own_picture();
    if (!own_size && (!visual_usable || !make_own_picture(w, h))) {
        // Shown as before, Allegro's picture at the window's top left.
        XUNLOCK();
        return;
    }
    XResizeWindow(_xwin.display, _xwin.window, (unsigned)w, (unsigned)h);
    XUNLOCK();
    if (resize_hook != nullptr)
        resize_hook(w, h);
}

BITMAP *window_bitmap()
{
    return own_bitmap != nullptr ? own_bitmap : screen;
}

void window_damaged(int x, int y, int w, int h)
{
    if (own_bitmap == nullptr || w <= 0 || h <= 0)
        return;
    int x1 = x + w, y1 = y + h;
    if (dirty_x1 <= dirty_x0) {
        dirty_x0 = x;
        dirty_y0 = y;
        dirty_x1 = x1;
        dirty_y1 = y1;
        return;
    }
    dirty_x0 = x < dirty_x0 ? x : dirty_x0;
    dirty_y0 = y < dirty_y0 ? y : dirty_y0;
    dirty_x1 = x1 > dirty_x1 ? x1 : dirty_x1;
    dirty_y1 = y1 > dirty_y1 ? y1 : dirty_y1;
}

void put_window_damage()
{
    if (own_bitmap == nullptr)
        return;
    PALETTE pal;
    get_palette(pal);
    if (!converted || memcmp(pal, converted_with, sizeof converted_with) != 0) {
        // Every pixel anew in the new colours.
        make_pixels(pal);
        dirty_x0 = dirty_y0 = 0;
        dirty_x1 = own_bitmap->w;
        dirty_y1 = own_bitmap->h;
    }
    if (dirty_x1 <= dirty_x0)
        return;
    int x0 = dirty_x0 < 0 ? 0 : dirty_x0, y0 = dirty_y0 < 0 ? 0 : dirty_y0;
    int x1 = dirty_x1 > own_bitmap->w ? own_bitmap->w : dirty_x1;
    int y1 = dirty_y1 > own_bitmap->h ? own_bitmap->h : dirty_y1;
    dirty_x1 = dirty_x0 = 0;
    if (x1 <= x0 || y1 <= y0)
        return;
    XLOCK();
    convert(x0, y0, x1, y1);
    put_own_image(x0, y0, x1 - x0, y1 - y0);
    XUNLOCK();
}
