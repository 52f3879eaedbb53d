// The Windows side of the display: Allegro's GDI window at 8 bits a
// pixel, or DirectDraw's full-screen mode at the monitor's size with the
// picture centred on black.
#include "platform/i_display.h"

#include <allegro.h>
#include <cstring>

// After allegro.h: the window that Allegro opened.
#include <winalleg.h>


// Windows has no display server whose connection could break: the window
// and the screen stay as long as the program runs, and the end of a
// session reaches the program as a quit.
int display_start(void (*on_lost)())
{
    (void)on_lost;
    return allegro_init();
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
