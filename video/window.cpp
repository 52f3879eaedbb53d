#include "video/window.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>

#include "loop/quit_requests.h"
#include "platform/i_display.h"

// Where the panel's picture lies on the screen and how large.
static PictureLayout picture_layout = {1, 0, 0};

// One row of the picture enlarged (scale rows of scale times its width),
// when the scale is above 1: the picture goes to the screen a row at a
// time, so no enlarged copy of all of it is kept in memory.
static BITMAP *scaled_row = nullptr;
// The copy of what the screen shows, made as it is shown; whether it holds
// anything yet.
static BITMAP *kept_picture = nullptr;
static bool picture_kept = false;
// The black around the picture in full screen is drawn once, with the
// palette that the first picture brings.
static bool border_drawn = true;

static void on_close_button()
{
    request_quit();
}
END_OF_FUNCTION(on_close_button)

int default_scale(MonitorArea m)
{
    int s = (m.h / 2) / PICTURE_H;
    if (s < 1)
        s = 1;
    if (s > 16)
        s = 16;
    return s;
}

int fullscreen_scale(MonitorArea m)
{
    int sx = m.w / PICTURE_W;
    int sy = m.h / PICTURE_H;
    int s = sx < sy ? sx : sy;
    return s < 1 ? 1 : s;
}

// The window's size and the picture's layout for the panel.
static void panel_window_size(MonitorArea m, int scale, bool fullscreen, PictureLayout *l, int *w, int *h)
{
    l->scale = fullscreen ? fullscreen_scale(m) : scale > 0 ? scale : default_scale(m);
    *w = fullscreen ? m.w : PICTURE_W * l->scale;
    *h = fullscreen ? m.h : PICTURE_H * l->scale;
    l->x = (*w - PICTURE_W * l->scale) / 2;
    l->y = (*h - PICTURE_H * l->scale) / 2;
}

static void put_picture(BITMAP *picture, bool changed_only);
static void on_window_resized(int w, int h);

static bool set_window_mode(MonitorArea m, int w, int h, bool fullscreen, char *why, size_t why_size)
{
    set_color_depth(8);
    if (display_set_mode(m, w, h, fullscreen) != 0) {
        snprintf(why, why_size, "cannot open a %dx%d window with 256 colours: %s", w, h,
                 allegro_error[0] ? allegro_error : "no driver offers the mode");
        return false;
    }
    set_display_switch_mode(SWITCH_BACKGROUND);
    LOCK_FUNCTION(on_close_button);
    display_on_close(on_close_button);
    display_on_resize(on_window_resized);
    return true;
}


// Set while the window that open_early_window opened is on the screen.
static bool early_window_open = false;

// What the window shows, for when its size changes: the picture's size,
// where it lies, and, for the early window's picture, what draws it again.
static int shown_w = PICTURE_W, shown_h = PICTURE_H;
static PictureLayout *shown_layout = &picture_layout;
static void (*redraw_shown)() = nullptr;

PictureLayout fit_picture(int screen_w, int screen_h, int w, int h)
{
    PictureLayout l;
    int sx = screen_w / w, sy = screen_h / h;
    l.scale = sx < sy ? sx : sy;
    if (l.scale < 1)
        l.scale = 1;
    l.x = (screen_w - w * l.scale) / 2;
    l.y = (screen_h - h * l.scale) / 2;
    return l;
}

// The row the panel's picture is enlarged through, for `scale`; false
// when it cannot be made.
static bool make_scaled_row(int scale)
{
    if (scaled_row != nullptr) {
        destroy_bitmap(scaled_row);
        scaled_row = nullptr;
    }
    if (scale > 1)
        scaled_row = create_bitmap(PICTURE_W * scale, scale);
    return scale == 1 || scaled_row != nullptr;
}

// The window has a new size, black: the picture is laid out again at the
// largest whole scale that fits it, centred, and drawn again whole.
static void on_window_resized(int w, int h)
{
    PictureLayout l = fit_picture(w, h, shown_w, shown_h);
    if (shown_layout != &picture_layout) {
        *shown_layout = l;
        BITMAP *s = display_screen();
        acquire_bitmap(s);
        clear_bitmap(s);
        release_bitmap(s);
        display_damaged(0, 0, s->w, s->h);
        if (redraw_shown != nullptr)
            redraw_shown();
        return;
    }
    if (!make_scaled_row(l.scale)) {
        l = fit_picture(w, h, w, h);  // scale 1, at the top left
        l.x = (w - PICTURE_W) / 2 > 0 ? (w - PICTURE_W) / 2 : 0;
        l.y = (h - PICTURE_H) / 2 > 0 ? (h - PICTURE_H) / 2 : 0;
    }
    picture_layout = l;
    border_drawn = false;
    if (picture_kept)
        put_picture(kept_picture, false);
}

bool open_early_window(int w, int h, int panel_scale, bool fullscreen, PictureLayout *at, void (*redraw)(),
                       char *why, size_t why_size)
{
    MonitorArea m = panel_monitor();
    PictureLayout panel;
    int screen_w, screen_h;
    panel_window_size(m, panel_scale, fullscreen, &panel, &screen_w, &screen_h);
    if (!fullscreen && (screen_w < w || screen_h < h)) {
        int s = (m.h / 2) / h;
        s = s < 1 ? 1 : s;
        screen_w = w * s;
        screen_h = h * s;
    }
    if (!set_window_mode(m, screen_w, screen_h, fullscreen, why, why_size))
        return false;
    // The window may have come out another size (a compositor's own
    // rounding at a fractional scale, its full screen).
    BITMAP *shown = display_screen();
    *at = fit_picture(shown->w, shown->h, w, h);
    shown_w = w;
    shown_h = h;
    shown_layout = at;
    redraw_shown = redraw;
    early_window_open = true;
    return true;
}

bool open_panel_window(int scale, bool fullscreen, char *why, size_t why_size)
{
    MonitorArea m = panel_monitor();
    PictureLayout l;
    int screen_w, screen_h;
    panel_window_size(m, scale, fullscreen, &l, &screen_w, &screen_h);

    BITMAP *shown = display_screen();
    if (early_window_open && shown != nullptr && shown->w == screen_w && shown->h == screen_h) {
        // The same window goes on; the panel starts on a black screen, as
        // a new mode would show.
        acquire_bitmap(shown);
        clear_bitmap(shown);
        release_bitmap(shown);
        display_damaged(0, 0, shown->w, shown->h);
    } else {
        if (!set_window_mode(m, screen_w, screen_h, fullscreen, why, why_size))
            return false;
    }
    early_window_open = false;
    shown_w = PICTURE_W;
    shown_h = PICTURE_H;
    shown_layout = &picture_layout;
    redraw_shown = nullptr;
    // The window the compositor or window manager may have given another
    // size already: the panel goes at the scale that fits what it has.
    shown = display_screen();
    if (shown->w != screen_w || shown->h != screen_h)
        l = fit_picture(shown->w, shown->h, PICTURE_W, PICTURE_H);
    if (!make_scaled_row(l.scale)) {
        snprintf(why, why_size, "cannot make the %dx%d picture: out of memory", PICTURE_W * l.scale,
                 PICTURE_H * l.scale);
        return false;
    }
    picture_layout = l;
    // Only a window larger than the picture has room around it.
    border_drawn = shown->w == PICTURE_W * l.scale && shown->h == PICTURE_H * l.scale;
    // A window just opened shows no picture yet.
    picture_kept = false;
    return true;
}

// Each pixel of row y becomes a block of scale x scale in `to`: the row is
// widened once, then copied to the block's other rows.
static void enlarge_row(BITMAP *from, int y, BITMAP *to, int scale)
{
    const unsigned char *src = from->line[y];
    unsigned char *dst = to->line[0];
    for (int x = 0; x < PICTURE_W; x++) {
        memset(dst, src[x], (size_t)scale);
        dst += scale;
    }
    for (int k = 1; k < scale; k++)
        memcpy(to->line[k], to->line[0], (size_t)(PICTURE_W * scale));
}

static void draw_border()
{
    PALETTE pal;
    get_palette(pal);
    BITMAP *s = display_screen();
    acquire_bitmap(s);
    clear_to_color(s, bestfit_color(pal, 0, 0, 0));
    release_bitmap(s);
    display_damaged(0, 0, s->w, s->h);
    border_drawn = true;
}

static bool same_picture(BITMAP *a, BITMAP *b)
{
    for (int y = 0; y < PICTURE_H; y++) {
        if (memcmp(a->line[y], b->line[y], PICTURE_W) != 0)
            return false;
    }
    return true;
}

static void keep_copy(BITMAP *picture)
{
    if (kept_picture == nullptr)
        kept_picture = create_bitmap(PICTURE_W, PICTURE_H);
    picture_kept = kept_picture != nullptr;
    if (picture_kept)
        blit(picture, kept_picture, 0, 0, 0, 0, PICTURE_W, PICTURE_H);
}

// Rows y0 to y1 - 1 of the picture, columns x0 to x1 - 1, to the screen,
// enlarged, and sent on as damage.
static void put_rows(BITMAP *picture, BITMAP *s, int y0, int y1, int x0, int x1)
{
    const PictureLayout &l = picture_layout;
    if (l.scale == 1) {
        blit(picture, s, x0, y0, l.x + x0, l.y + y0, x1 - x0, y1 - y0);
    } else {
        for (int y = y0; y < y1; y++) {
            enlarge_row(picture, y, scaled_row, l.scale);
            blit(scaled_row, s, x0 * l.scale, 0, l.x + x0 * l.scale, l.y + y * l.scale, (x1 - x0) * l.scale,
                 l.scale);
        }
    }
    display_damaged(l.x + x0 * l.scale, l.y + y0 * l.scale, (x1 - x0) * l.scale, (y1 - y0) * l.scale);
}

// The columns of row y that differ from the kept copy, [*x0, *x1); false
// when none does.
static bool changed_columns(BITMAP *picture, int y, int *x0, int *x1)
{
    const unsigned char *now = picture->line[y];
    const unsigned char *before = kept_picture->line[y];
    int left = 0, right = PICTURE_W;
    while (left < right && now[left] == before[left])
        left++;
    if (left == right)
        return false;
    while (right > left && now[right - 1] == before[right - 1])
        right--;
    *x0 = left;
    *x1 = right;
    return true;
}

// One lock of the screen around the whole copy, not one for each line: on
// Windows the screen is a DirectDraw surface in full screen, and the GDI
// window's bitmap, which its copy to the window must not catch half drawn.
// With `changed_only`, only what differs from the kept copy is drawn and
// sent on: each run of changed rows, across the columns that changed in
// it (at rest the colons' blink, a few small rectangles, which is all the
// compositor then has to draw again).
static void put_picture(BITMAP *picture, bool changed_only)
{
    if (!border_drawn)
        draw_border();
    BITMAP *s = display_screen();
    acquire_bitmap(s);
    if (!changed_only) {
        put_rows(picture, s, 0, PICTURE_H, 0, PICTURE_W);
    } else {
        int run_top = -1, run_x0 = PICTURE_W, run_x1 = 0;
        for (int y = 0; y <= PICTURE_H; y++) {
            int x0, x1;
            bool changed = y < PICTURE_H && changed_columns(picture, y, &x0, &x1);
            if (changed) {
                if (run_top < 0)
                    run_top = y;
                run_x0 = x0 < run_x0 ? x0 : run_x0;
                run_x1 = x1 > run_x1 ? x1 : run_x1;
            } else if (run_top >= 0) {
                put_rows(picture, s, run_top, y, run_x0, run_x1);
                run_top = -1;
                run_x0 = PICTURE_W;
                run_x1 = 0;
            }
        }
    }
    release_bitmap(s);
    keep_copy(picture);
}

void show_picture(BITMAP *picture)
{
    put_picture(picture, false);
}

void present_picture(BITMAP *picture)
{
    if (picture_kept && same_picture(picture, kept_picture))
        return;
    put_picture(picture, picture_kept && border_drawn);
}

BITMAP *picture_on_screen()
{
    return picture_kept ? kept_picture : nullptr;
}
