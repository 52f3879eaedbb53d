// The Wayland side of the display.
#include "platform/linux/display_side.h"

#include <allegro.h>
#include <cstdint>
#include <cstring>

static int wl_start(void (*on_lost)(const char *what))
{
    (void)on_lost;
    strcpy(allegro_error, "no Wayland side in this build");
    return -1;
}

static MonitorArea wl_monitor()
{
    MonitorArea m = {0, 0, 0, 0};
    return m;
}

static int wl_set_mode(MonitorArea m, int w, int h, bool fullscreen)
{
    (void)m;
    (void)w;
    (void)h;
    (void)fullscreen;
    return -1;
}

static BITMAP *wl_screen()
{
    return nullptr;
}

static void wl_damaged(int x, int y, int w, int h)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
}

static void wl_on_close(void (*hook)())
{
    (void)hook;
}

static void wl_on_resize(void (*hook)(int w, int h))
{
    (void)hook;
}

static void wl_name_window(const char *title, BITMAP *icon, const RGB *palette)
{
    (void)title;
    (void)icon;
    (void)palette;
}

static void wl_take_held_keys_once(bool once)
{
    (void)once;
}

static bool wl_key_down(int scancode, bool released)
{
    (void)scancode;
    return !released;
}

static bool wl_take_over_input()
{
    return false;
}

static void wl_nothing()
{
}

static bool wl_no()
{
    return false;
}

static int wl_input_fd()
{
    return -1;
}

static int64_t wl_due_ns()
{
    return INT64_MAX;
}

const DisplaySide wayland_display_side = {
    "wayland",      wl_start,          wl_monitor,     wl_set_mode, wl_screen,  wl_damaged,
    wl_on_close,    wl_on_resize,      wl_name_window, wl_take_held_keys_once,   wl_key_down,
    wl_take_over_input, wl_nothing,    wl_no,          wl_input_fd, wl_nothing, wl_nothing,
    wl_no,          wl_due_ns,
};
