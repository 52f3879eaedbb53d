// The Windows side of the display: Allegro's GDI window at 8 bits a
// pixel, or DirectDraw's full-screen mode at the monitor's size with the
// picture centred on black.
#include "platform/i_display.h"

#include <allegro.h>
#include <cstring>
#include <unistd.h>

// After allegro.h: the window that Allegro opened.
#include <winalleg.h>

#include "platform/win/i_time_zone.h"

static void (*display_lost_hook)(const char *what) = nullptr;

// On Allegro's window thread, before Allegro's own handling of each
// message. Windows ends the program once the window has answered that the
// session ends; Allegro leaves that message to Windows. A change of the
// time zone or the clock is told to every top-level window; the panel's
// present time follows it at once.
static int on_window_message(HWND wnd, UINT message, WPARAM wparam, LPARAM lparam, int *retval)
{
    (void)wnd;
    (void)lparam;
    (void)retval;
    if (message == WM_ENDSESSION && wparam && display_lost_hook != nullptr) {
        display_lost_hook("the Windows session ended");
        _exit(1);
    }
    if (message == WM_TIMECHANGE || message == WM_SETTINGCHANGE)
        tell_time_zone_changed();
    return 1;  // Allegro goes on with the message
}

int display_start(DisplayChoice choice, void (*on_lost)(const char *what))
{
    (void)choice;  // Windows has one
    int status = allegro_init();
    if (status != 0)
        return status;
    display_lost_hook = on_lost;
    win_set_msg_pre_proc(on_window_message);
    return 0;
}

MonitorArea panel_monitor()
{
    MonitorArea m = {0, 0, 0, 0};
    HMONITOR monitor = MonitorFromWindow(win_get_window(), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        m.x = info.rcMonitor.left;
        m.y = info.rcMonitor.top;
        m.w = info.rcMonitor.right - info.rcMonitor.left;
        m.h = info.rcMonitor.bottom - info.rcMonitor.top;
    }
    if (m.w <= 0 || m.h <= 0) {
        m.x = m.y = 0;
        get_desktop_resolution(&m.w, &m.h);
    }
    return m;
}

// The window is Allegro's GDI window: the picture is a memory bitmap that
// Allegro copies to the window (its changed lines, 70 times a second at
// most). Its DirectDraw window shows the same picture at a higher cost at
// rest (under Wine, which draws DirectDraw with OpenGL, half as much again
// for the whole of Wine's processes). Full screen is DirectDraw's own
// full-screen mode at the monitor's size: a window cannot have a drawing
// area as large as the monitor, since its frame would not fit.
int display_set_mode(MonitorArea m, int w, int h, bool fullscreen)
{
    // Allegro places its window itself, on the monitor `m` was taken from.
    (void)m;
    if (set_gfx_mode(fullscreen ? GFX_AUTODETECT_FULLSCREEN : GFX_GDI, w, h, 0, 0) != 0 &&
        set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0) != 0)
        return -1;
    return 0;
}

// The window class is Allegro's, which takes the .exe's icon (the resource
// "allegro_icon"); Explorer and the task bar name the program from the
// .exe's version resource. The title is the window's own.
void display_name_window(const char *title, BITMAP *icon, const RGB *palette)
{
    (void)icon;
    (void)palette;
    set_window_title(title);
}

// Windows sends a held key's repeats as presses alone, which Allegro drops
// while its own repeat is off.
void display_take_held_keys_once(bool once)
{
    (void)once;
}

bool display_key_down(int scancode, bool released)
{
    (void)scancode;
    return !released;
}

const char *display_system_name()
{
    return "windows";
}

BITMAP *display_screen()
{
    return screen;
}

// Allegro's screen sends what is drawn on it as it is drawn.
void display_damaged(int x, int y, int w, int h)
{
    (void)x;
    (void)y;
    (void)w;
    (void)h;
}

void display_on_close(void (*hook)())
{
    set_close_button_callback(hook);
}

// Allegro's windows keep the size they were opened with.
void display_on_resize(void (*hook)(int w, int h))
{
    (void)hook;
}
