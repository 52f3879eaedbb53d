// The X11 side of the display: the X connection Allegro opened, its
// monitors, the window's name and icon, and the window manager's
// full-screen state.
//
// What this relies on in Allegro 4.4 (4.4.3.1, the release Debian ships),
// beyond its public functions, all of it from <xalleg.h>; the tests named
// fail if any of it changes:
//
// - `_xwin`, Allegro's X state: `_xwin.display`, the connection Allegro
//   opened (null before set_gfx_mode or without X); `_xwin.screen`, the X
//   screen it opened the window on; `_xwin.wm_window`, the outer window the
//   window manager sees, and `_xwin.window`, the one drawn in.
//   tests/e2e/test_desktop.py (Window: the full-screen state, the class and
//   icon on the outer window, two monitors) and tests/e2e/test_console.py
//   (a held key answers once, the detectable autorepeat on the connection).
// - `XLOCK()` / `XUNLOCK()`, Allegro's lock on the connection, which its
//   own X input handler and its drawing take: held around every Xlib call
//   here. The same tests, with Allegro's threads running beside them.
// - `xwin_set_window_name(name, group)`, which sets the class Allegro gives
//   the window it has yet to make. tests/e2e/test_desktop.py (the class).
#include "platform/i_display.h"
#include "platform/linux/display_side.h"

#include <allegro.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// After allegro.h: the X display and window that Allegro opened.
#include <xalleg.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include "platform/i_clock.h"
#include "platform/linux/palette_xrgb.h"
#include "platform/x11/x_input.h"
#include "platform/x11/x_window_size.h"

static void (*display_lost_hook)(const char *what) = nullptr;

// The launcher's start-up sequence, while it is still to be ended; empty
// when there is none.
static char startup_id[256];

static int on_x_connection_broken(Display *display)
{
    (void)display;
    if (display_lost_hook != nullptr)
        display_lost_hook("lost the connection to the X server");
    _exit(1);
}

static int x11_start(void (*on_lost)(const char *what))
{
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    // The sequence is this program's to end; programs it starts have none.
    const char *id = getenv("DESKTOP_STARTUP_ID");
    if (id != nullptr && strlen(id) < sizeof startup_id)
        strcpy(startup_id, id);
    unsetenv("DESKTOP_STARTUP_ID");
    int status = allegro_init();
    if (status != 0)
        return status;
    display_lost_hook = on_lost;
    XSetIOErrorHandler(on_x_connection_broken);
    return 0;
}

static MonitorArea x11_monitor()
{
    MonitorArea m = {0, 0, 0, 0};
    Display *d = _xwin.display;
    if (d == nullptr) {
        get_desktop_resolution(&m.w, &m.h);
        return m;
    }

    XLOCK();
    int event_base, error_base;
    if (XineramaQueryExtension(d, &event_base, &error_base) && XineramaIsActive(d)) {
        int count = 0;
        XineramaScreenInfo *heads = XineramaQueryScreens(d, &count);
        if (heads != nullptr && count > 0) {
            m.x = heads[0].x_org;
            m.y = heads[0].y_org;
            m.w = heads[0].width;
            m.h = heads[0].height;
        }
        if (heads != nullptr)
            XFree(heads);
    }
    if (m.w <= 0 && XRRQueryExtension(d, &event_base, &error_base)) {
        int major = 0, minor = 0;
        if (XRRQueryVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
            int count = 0;
            XRRMonitorInfo *monitors = XRRGetMonitors(d, RootWindow(d, _xwin.screen), True, &count);
            int chosen = 0;
            for (int i = 0; i < count; i++) {
                if (monitors[i].primary) {
                    chosen = i;
                    break;
                }
            }
            if (monitors != nullptr && count > 0) {
                m.x = monitors[chosen].x;
                m.y = monitors[chosen].y;
                m.w = monitors[chosen].width;
                m.h = monitors[chosen].height;
            }
            if (monitors != nullptr)
                XRRFreeMonitors(monitors);
        }
    }
    if (m.w <= 0 || m.h <= 0) {
        m.x = m.y = 0;
        m.w = DisplayWidth(d, _xwin.screen);
        m.h = DisplayHeight(d, _xwin.screen);
    }
    XUNLOCK();
    return m;
}

// Asks the window manager, through the connection Allegro opened, to show
// the window in its full-screen state on the monitor it covers. Without a
// window manager nobody answers, and the window, already the monitor's size
// and at its place, covers it anyway.
static void request_fullscreen(MonitorArea m)
{
    Display *d = _xwin.display;
    Window w = _xwin.wm_window ? _xwin.wm_window : _xwin.window;
    if (d == nullptr || w == 0)
        return;
    XLOCK();
    XMoveWindow(d, w, m.x, m.y);
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
    e.xclient.data.l[1] = (long)XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    e.xclient.data.l[3] = 1;  // asked for by an application
    XSendEvent(d, RootWindow(d, _xwin.screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d);
    XUNLOCK();
}

// A busy window manager may still be taking the new window on when the
// first request comes, and drop it (openbox was seen to, one start in ten
// on a loaded machine). The request is made again at the loop's first wait
// a second after the window opened, when the window is surely managed;
// asking for a state the window has is harmless.
static const int64_t FULLSCREEN_AGAIN_NS = 1000000000LL;
static MonitorArea fullscreen_monitor;
static int64_t fullscreen_asked_ns = 0;  // 0: no request to make again

// A value of a start-up message as the start-up notification protocol has
// it: as it is, or, when it holds a space, a quote or a backslash, in
// double quotes with a backslash before each quote and backslash.
static void quote_value(const char *v, char *out, size_t size)
{
    size_t n = 0;
    if (size < 3)
        return;
    if (strpbrk(v, " \"\\") == nullptr && strlen(v) < size) {
        strcpy(out, v);
        return;
    }
    out[n++] = '"';
    for (const char *p = v; *p && n + 3 < size; p++) {
        if (*p == '"' || *p == '\\')
            out[n++] = '\\';
        out[n++] = *p;
    }
    out[n++] = '"';
    out[n] = '\0';
}

// Ends the launcher's start-up sequence: "remove: ID=..." to the root
// window, 20 bytes a client message (the first _NET_STARTUP_INFO_BEGIN,
// the rest _NET_STARTUP_INFO), the text's closing NUL included.
static void end_startup_sequence()
{
    Display *d = _xwin.display;
    if (startup_id[0] == '\0' || d == nullptr || _xwin.wm_window == None)
        return;
    char quoted[2 * sizeof startup_id + 3];
    quote_value(startup_id, quoted, sizeof quoted);
    char text[sizeof quoted + 16];
    snprintf(text, sizeof text, "remove: ID=%s", quoted);
    startup_id[0] = '\0';
    size_t length = strlen(text) + 1;
    XLOCK();
    Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
    Window root = RootWindow(d, _xwin.screen);
    for (size_t at = 0; at < length; at += 20) {
        XEvent e;
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = _xwin.wm_window;
        e.xclient.message_type = at == 0 ? begin : more;
        e.xclient.format = 8;
        size_t part = length - at < 20 ? length - at : 20;
        memcpy(e.xclient.data.b, text + at, part);
        XSendEvent(d, root, False, PropertyChangeMask, &e);
    }
    XFlush(d);
    XUNLOCK();
}

// The sequence named on the window before it is mapped, so that the window
// manager ties the window to it.
static void name_startup_sequence()
{
    Display *d = _xwin.display;
    if (startup_id[0] == '\0' || d == nullptr || _xwin.wm_window == None)
        return;
    XLOCK();
    XChangeProperty(d, _xwin.wm_window, XInternAtom(d, "_NET_STARTUP_ID", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace, (const unsigned char *)startup_id,
                    (int)strlen(startup_id));
    XUNLOCK();
}

static int x11_set_mode(MonitorArea m, int w, int h, bool fullscreen)
{
    // Full screen is a window the monitor's size, in the full-screen state.
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, w, h, 0, 0) != 0 && set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0) != 0)
        return -1;
    // The window shows now (set_gfx_mode has mapped it): the launcher's
    // busy pointer may go.
    end_startup_sequence();
    follow_size_from_mode();
    fullscreen_asked_ns = 0;
    if (fullscreen) {
        request_fullscreen(m);
        fullscreen_monitor = m;
        fullscreen_asked_ns = monotonic_ns();
    }
    return 0;
}

void display_before_wait()
{
    put_window_damage();
    if (fullscreen_asked_ns != 0 && monotonic_ns() - fullscreen_asked_ns >= FULLSCREEN_AGAIN_NS) {
        fullscreen_asked_ns = 0;
        request_fullscreen(fullscreen_monitor);
    }
}

// Allegro names its window "allegro", "Allegro", and sets the class of
// its inner window only once the window is made: the outer one, which the
// window manager sees, gets the name here, before it is mapped.
static void set_window_class()
{
    static char name[] = "vornquist";
    static char group[] = "Vornquist";
    xwin_set_window_name(name, group);
    if (_xwin.display == nullptr || _xwin.wm_window == None)
        return;
    XClassHint hint;
    hint.res_name = name;
    hint.res_class = group;
    XLOCK();
    XSetClassHint(_xwin.display, _xwin.wm_window, &hint);
    XUNLOCK();
}

static void set_window_icon(BITMAP *icon, const RGB *palette)
{
    // Width, height, then one ARGB pixel a long, top row first.
    static unsigned long data[2 + DISPLAY_ICON_SIDE * DISPLAY_ICON_SIDE];
    if (icon == nullptr || icon->w > DISPLAY_ICON_SIDE || icon->h > DISPLAY_ICON_SIDE || _xwin.display == nullptr ||
        _xwin.wm_window == None)
        return;
    data[0] = (unsigned long)icon->w;
    data[1] = (unsigned long)icon->h;
    unsigned long *p = data + 2;
    for (int y = 0; y < icon->h; y++) {
        for (int x = 0; x < icon->w; x++) {
            const RGB &c = palette[icon->line[y][x]];
            *p++ = palette_xrgb(c);
        }
    }
    XLOCK();
    Atom net_wm_icon = XInternAtom(_xwin.display, "_NET_WM_ICON", False);
    XChangeProperty(_xwin.display, _xwin.wm_window, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                    (const unsigned char *)data, (int)(p - data));
    XUNLOCK();
}

static void x11_name_window(const char *title, BITMAP *icon, const RGB *palette)
{
    set_window_title(title);
    set_window_class();
    set_window_icon(icon, palette);
    name_startup_sequence();
}

// With XKB's detectable autorepeat the server sends a held key's repeats
// as presses alone, without the release before each. Without it, Allegro
// keeps the key down only when a release and the press after it come in
// one read of the connection, and a pair split over two reads is a new
// press. A server without XKB leaves that folding as it is.
static void x11_take_held_keys_once(bool once)
{
    if (_xwin.display == nullptr)
        return;
    Bool supported = False;
    XLOCK();
    XkbSetDetectableAutoRepeat(_xwin.display, once ? True : False, &supported);
    XUNLOCK();
}

// The server's keyboard state, XQueryKeymap's bit a keycode, for every
// keycode Allegro's table (_xwin.keycode_to_scancode, filled when the
// keyboard is installed) gives this scancode.
static bool x11_key_down(int scancode, bool released)
{
    (void)released;
    if (_xwin.display == nullptr || scancode <= 0)
        return false;
    char keys[32];
    XLOCK();
    XQueryKeymap(_xwin.display, keys);
    XUNLOCK();
    for (int code = 0; code < 256; code++) {
        if (_xwin.keycode_to_scancode[code] == scancode && (keys[code / 8] & (1 << (code % 8))) != 0)
            return true;
    }
    return false;
}

static BITMAP *x11_screen()
{
    return window_bitmap();
}

// Allegro's screen sends what is drawn on it as it is drawn; the window's
// own bitmap, at another size, before the next wait.
static void x11_damaged(int x, int y, int w, int h)
{
    window_damaged(x, y, w, h);
}

static void x11_on_close(void (*hook)())
{
    set_close_button_callback(hook);
}

static void x11_on_resize(void (*hook)(int w, int h))
{
    on_window_size(hook);
}

// Nothing but input brings the loop here: the full-screen request made
// again waits for whichever wait comes after its time.
static int64_t x11_due_ns()
{
    return INT64_MAX;
}

const DisplaySide x11_display_side = {
    "x11",
    x11_start,
    x11_monitor,
    x11_set_mode,
    x11_screen,
    x11_damaged,
    x11_on_close,
    x11_on_resize,
    x11_name_window,
    x11_take_held_keys_once,
    x11_key_down,
    take_over_x_input,
    give_back_x_input,
    x_input_taken_over,
    x_input_fd,
    send_x_output,
    handle_x_input,
    x_input_queued,
    x11_due_ns,
};
