// The display seam on Linux: the Wayland side in a Wayland session (or
// when asked for), the X11 side otherwise and wherever the compositor does
// not answer. Every call after the choice goes to the side chosen.
#include "platform/i_display.h"

#include <allegro.h>
#include <cstdlib>

#include "platform/linux/display_side.h"

static const DisplaySide *chosen = &x11_display_side;

const DisplaySide &display_side()
{
    return *chosen;
}

// A Wayland session names its compositor's socket in WAYLAND_DISPLAY
// (or hands a connected one over in WAYLAND_SOCKET).
static bool in_wayland_session()
{
    const char *name = getenv("WAYLAND_DISPLAY");
    const char *socket = getenv("WAYLAND_SOCKET");
    return (name != nullptr && name[0] != '\0') || (socket != nullptr && socket[0] != '\0');
}

int display_start(DisplayChoice choice, void (*on_lost)(const char *what))
{
    if (choice == DISPLAY_WAYLAND || (choice == DISPLAY_ANY && in_wayland_session())) {
        if (wayland_display_side.start(on_lost) == 0) {
            chosen = &wayland_display_side;
            return 0;
        }
        if (choice == DISPLAY_WAYLAND)
            return -1;
    }
    chosen = &x11_display_side;
    return x11_display_side.start(on_lost);
}

const char *display_system_name()
{
    return chosen->name;
}

MonitorArea panel_monitor()
{
    return chosen->monitor();
}

int display_set_mode(MonitorArea m, int w, int h, bool fullscreen)
{
    return chosen->set_mode(m, w, h, fullscreen);
}

BITMAP *display_screen()
{
    return chosen->screen();
}

void display_damaged(int x, int y, int w, int h)
{
    chosen->damaged(x, y, w, h);
}

void display_on_close(void (*hook)())
{
    chosen->on_close(hook);
}

void display_on_resize(void (*hook)(int w, int h))
{
    chosen->on_resize(hook);
}

void display_name_window(const char *title, BITMAP *icon, const RGB *palette)
{
    chosen->name_window(title, icon, palette);
}

void display_take_held_keys_once(bool once)
{
    chosen->take_held_keys_once(once);
}

bool display_key_down(int scancode, bool released)
{
    return chosen->key_down(scancode, released);
}
