// The Wayland side of the display: a window of the program's own on the
// compositor. Allegro keeps what it does off the display (bitmaps, the
// palette, the configuration, the mixer and the program's ALSA driver),
// started without a system of its own (SYSTEM_NONE); the screen is an
// 8-bit bitmap of the window's size in device pixels, which goes to the
// compositor through the palette in shared-memory buffers, only the
// rectangles drawn since the last commit, before each of the loop's waits.
//
// The window is an xdg-shell toplevel through libdecor, which draws a
// title bar where the compositor draws none (mutter) and asks for the
// compositor's own where it offers them (xdg-decoration: KWin, sway). Its
// app id is the desktop entry's name, so the desktop ties it to the menu
// entry and its icon.
//
// Crisp at every scale: the window's buffer is in the output's own
// pixels. With wp_fractional_scale_v1 and wp_viewporter (KWin) the buffer
// is the scale the compositor prefers times the window's size, shown
// through a viewport of the window's size; without them (mutter, sway)
// the buffer scale is the whole-number scale of the outputs the window is
// on. The window's own size is rounded up to a size whose device pixels
// are whole at the scale, so the compositor never stretches the buffer.
// A configure that sizes the window (full screen, maximised, a tile) or a
// new scale gives the window another size: the screen is made again and
// the resize hook lays the picture out afresh.
//
// The session's start-up feedback: the launcher's activation token
// (XDG_ACTIVATION_TOKEN, or DESKTOP_STARTUP_ID where a launcher gives only
// that), used with xdg_activation_v1 once the window shows.
//
// Everything runs on the loop's thread: the waits poll the connection
// (platform/linux/i_loop_io.cpp) and hand what it brings here.
#include "platform/i_display.h"
#include "platform/linux/display_side.h"

#include <allegro.h>
#include <allegro/platform/aintunix.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdecor.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/i_clock.h"
#include "platform/linux/palette_xrgb.h"
#include "platform/wayland/wl_keyboard.h"
#include "viewporter-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

// The desktop entry's name: the window's app id.
static const char APP_ID[] = "vornquist";

// How long the compositor may take to answer the window's first configure.
static const int64_t CONFIGURE_WAIT_NS = 5000000000LL;

enum { MAX_OUTPUTS = 8, BUFFERS = 2, DAMAGE_AREAS = 16 };

// A rectangle [x0, x1) x [y0, y1); empty when x0 >= x1.
struct Area {
    int x0, y0, x1, y1;
};

struct Output {
    wl_output *output;
    uint32_t name;
    int scale;
    int w, h;  // its current mode, in device pixels
    bool entered;  // the window is on it
};

struct ShmBuffer {
    wl_buffer *buffer;
    uint32_t *pixels;
    size_t size;
    int w, h;
    bool busy;  // the compositor holds it
    Area stale;  // what it lacks of the screen
};

static struct {
    void (*on_lost)(const char *what);
    void (*on_close)();
    void (*on_resize)(int w, int h);

    wl_display *display;
    wl_registry *registry;
    wl_compositor *compositor;
    wl_shm *shm;
    wl_seat *seat;
    wp_viewporter *viewporter;
    wp_fractional_scale_manager_v1 *fractional_manager;
    xdg_activation_v1 *activation;
    libdecor *decor;
    Output outputs[MAX_OUTPUTS];
    int output_count;

    wl_surface *surface;
    wp_viewport *viewport;
    wp_fractional_scale_v1 *fractional;
    libdecor_frame *frame;
    bool configured;
    bool shown;

    // The compositor's preferred scale in 120ths (0: not said yet).
    int preferred_120;
    // The size the program asked for, in device pixels; whether full screen.
    int own_w, own_h;
    bool fullscreen;
    // The size the compositor gave (full screen, maximised, a tile), in
    // the window's logical pixels; 0 when the window has its own.
    int given_w, given_h;
    // The window's size now: logical, and its scale in 120ths.
    int logical_w, logical_h;
    int scale_120;

    BITMAP *bitmap;
    ShmBuffer buffers[BUFFERS];
    // What was drawn since the last commit, the damage of the next one: a
    // few rectangles (the last grows to take what comes after they are
    // all used).
    Area pending[DAMAGE_AREAS];
    int pending_count;
    PALETTE palette;  // the palette the buffers were drawn with
    uint32_t colours[256];
    bool palette_known;

    char title[128];
    char token[256];
} wl;

static const Area NO_AREA = {0, 0, 0, 0};

static void add_area(Area *a, Area b)
{
    if (b.x0 >= b.x1 || b.y0 >= b.y1)
        return;
    if (a->x0 >= a->x1 || a->y0 >= a->y1) {
        *a = b;
        return;
    }
    a->x0 = b.x0 < a->x0 ? b.x0 : a->x0;
    a->y0 = b.y0 < a->y0 ? b.y0 : a->y0;
    a->x1 = b.x1 > a->x1 ? b.x1 : a->x1;
    a->y1 = b.y1 > a->y1 ? b.y1 : a->y1;
}

static bool area_empty(Area a)
{
    return a.x0 >= a.x1 || a.y0 >= a.y1;
}

static void add_pending(Area a)
{
    if (area_empty(a))
        return;
    if (wl.pending_count < DAMAGE_AREAS)
        wl.pending[wl.pending_count++] = a;
    else
        add_area(&wl.pending[DAMAGE_AREAS - 1], a);
}

// The whole screen is to be sent again, to every buffer.
static void damage_all()
{
    Area all = {0, 0, wl.bitmap->w, wl.bitmap->h};
    wl.pending_count = 0;
    add_pending(all);
    for (ShmBuffer &b : wl.buffers)
        add_area(&b.stale, all);
}

[[noreturn]] static void connection_lost()
{
    if (wl.on_lost != nullptr)
        wl.on_lost("lost the connection to the Wayland compositor");
    _exit(1);
}

// The registry: the globals the window uses.

static void on_output_geometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                               const char *, int32_t)
{
}

static void on_output_mode(void *data, wl_output *, uint32_t flags, int32_t w, int32_t h, int32_t)
{
    Output *o = (Output *)data;
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        o->w = w;
        o->h = h;
    }
}

static void relayout();

static void on_output_done(void *, wl_output *)
{
    if (wl.surface != nullptr)
        relayout();
}

static void on_output_scale(void *data, wl_output *, int32_t scale)
{
    ((Output *)data)->scale = scale > 0 ? scale : 1;
}

static void on_output_name(void *, wl_output *, const char *)
{
}

static const wl_output_listener output_listener = {
    on_output_geometry, on_output_mode, on_output_done, on_output_scale, on_output_name, on_output_name,
};

static void on_global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4)
        wl.compositor = (wl_compositor *)wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        wl.shm = (wl_shm *)wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && wl.seat == nullptr && version >= 4) {
        wl.seat = (wl_seat *)wl_registry_bind(registry, name, &wl_seat_interface, 4);
        wl_keyboard_use_seat(wl.seat);
    } else if (strcmp(interface, wl_output_interface.name) == 0 && version >= 2 && wl.output_count < MAX_OUTPUTS) {
        Output *o = &wl.outputs[wl.output_count++];
        o->name = name;
        o->scale = 1;
        o->output = (wl_output *)wl_registry_bind(registry, name, &wl_output_interface, 2);
        wl_output_add_listener(o->output, &output_listener, o);
    } else if (strcmp(interface, wp_viewporter_interface.name) == 0)
        wl.viewporter = (wp_viewporter *)wl_registry_bind(registry, name, &wp_viewporter_interface, 1);
    else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0)
        wl.fractional_manager = (wp_fractional_scale_manager_v1 *)wl_registry_bind(
            registry, name, &wp_fractional_scale_manager_v1_interface, 1);
    else if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        wl.activation = (xdg_activation_v1 *)wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void on_global_remove(void *, wl_registry *, uint32_t name)
{
    for (int i = 0; i < wl.output_count; i++) {
        if (wl.outputs[i].name == name) {
            wl_output_destroy(wl.outputs[i].output);
            wl.outputs[i] = wl.outputs[--wl.output_count];
            if (wl.surface != nullptr)
                relayout();
            return;
        }
    }
}

static const wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_decor_error(libdecor *, libdecor_error, const char *message)
{
    fprintf(stderr, "vornquist: the compositor's window frame: %s\n", message);
    connection_lost();
}

static libdecor_interface decor_listener = {
    on_decor_error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The launcher's token, taken from the environment: programs started from
// this one have none.
static void take_activation_token()
{
    const char *names[] = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};
    for (const char *name : names) {
        const char *v = getenv(name);
        if (wl.token[0] == '\0' && v != nullptr && v[0] != '\0' && strlen(v) < sizeof wl.token)
            strcpy(wl.token, v);
        unsetenv(name);
    }
}

// Allegro's system without a display (SYSTEM_NONE) names no drivers at
// all (its lists are empty) and has no mutexes, which the mixer needs.
// The program runs on a copy of that system (`system_driver` and its
// record are <allegro/system.h>'s) with:
// - no keyboard or sound list of its own, so that install_keyboard and
//   install_sound take the program's (_keyboard_driver_list,
//   platform/wayland/wl_keyboard.cpp; _digi_driver_list,
//   platform/linux/i_sound.cpp). Allegro's own digital drivers (OSS, its
//   ALSA module) run on the background thread of its X11 system, which
//   this one has not: a menu entry that names one of them finds it
//   missing, and Allegro's autodetection then takes the program's ALSA
//   driver;
// - the Unix system's mutexes, executable name, resource search and
//   yield, which the X11 system uses too (<allegro/platform/aintunix.h>).
// tests/e2e/test_wayland.py (the panel with its cues) fails without them.
static SYSTEM_DRIVER system_with_program_drivers;

static void use_program_drivers()
{
    system_with_program_drivers = *system_driver;
    SYSTEM_DRIVER &s = system_with_program_drivers;
    s.keyboard_drivers = nullptr;
    s.digi_drivers = nullptr;
    s.create_mutex = _unix_create_mutex;
    s.destroy_mutex = _unix_destroy_mutex;
    s.lock_mutex = _unix_lock_mutex;
    s.unlock_mutex = _unix_unlock_mutex;
    s.get_executable_name = _unix_get_executable_name;
    s.find_resource = _unix_find_resource;
    s.yield_timeslice = _unix_yield_timeslice;
    system_driver = &s;
}

static int wl_start(void (*on_lost)(const char *what))
{
    wl.display = wl_display_connect(nullptr);
    if (wl.display == nullptr) {
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "cannot connect to the compositor: %s", strerror(errno));
        return -1;
    }
    wl.registry = wl_display_get_registry(wl.display);
    wl_registry_add_listener(wl.registry, &registry_listener, nullptr);
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(wl.display) < 0 || wl_display_roundtrip(wl.display) < 0) {
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "the compositor does not answer");
        wl_display_disconnect(wl.display);
        wl.display = nullptr;
        return -1;
    }
    if (wl.compositor == nullptr || wl.shm == nullptr) {
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "the compositor offers no %s",
                 wl.compositor == nullptr ? "wl_compositor 4" : "wl_shm");
        wl_display_disconnect(wl.display);
        wl.display = nullptr;
        return -1;
    }
    wl.decor = libdecor_new(wl.display, &decor_listener);
    if (wl.decor == nullptr || install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "%s",
                 wl.decor == nullptr ? "cannot make window frames (libdecor)" : "cannot start the library");
        wl_display_disconnect(wl.display);
        wl.display = nullptr;
        return -1;
    }
    use_program_drivers();
    take_activation_token();
    wl.on_lost = on_lost;
    return 0;
}

static MonitorArea wl_monitor()
{
    MonitorArea m = {0, 0, 0, 0};
    if (wl.output_count > 0) {
        m.w = wl.outputs[0].w;
        m.h = wl.outputs[0].h;
    }
    if (m.w <= 0 || m.h <= 0) {
        m.w = 640;
        m.h = 480;
    }
    return m;
}

// The scale: the compositor's preferred one where it says it, else the
// largest whole-number scale of the outputs the window is on (before it is
// on one, the first output's).
static int integer_scale()
{
    int s = 0;
    for (int i = 0; i < wl.output_count; i++) {
        if (wl.outputs[i].entered && wl.outputs[i].scale > s)
            s = wl.outputs[i].scale;
    }
    if (s == 0 && wl.output_count > 0)
        s = wl.outputs[0].scale;
    return s > 0 ? s : 1;
}

static bool uses_viewport()
{
    return wl.viewport != nullptr && wl.fractional != nullptr;
}

static int scale_now_120()
{
    if (uses_viewport() && wl.preferred_120 > 0)
        return wl.preferred_120;
    return 120 * integer_scale();
}

// A logical length at scale s (in 120ths) in device pixels, rounded.
static int device_length(int logical, int s)
{
    return (int)(((int64_t)logical * s + 60) / 120);
}

// The smallest logical length that covers `device` pixels at scale s and
// is a whole number of device pixels there.
static int logical_length(int device, int s)
{
    int l = (int)(((int64_t)device * 120 + s - 1) / s);
    for (int k = 0; k < 120; k++) {
        if ((int64_t)(l + k) * s % 120 == 0)
            return l + k;
    }
    return l;
}

static void destroy_buffers()
{
    for (ShmBuffer &b : wl.buffers) {
        if (b.buffer != nullptr)
            wl_buffer_destroy(b.buffer);
        if (b.pixels != nullptr)
            munmap(b.pixels, b.size);
        b = ShmBuffer{};
    }
}

static void on_buffer_release(void *data, wl_buffer *);
static const wl_buffer_listener buffer_listener = {on_buffer_release};

static bool make_buffer(ShmBuffer *b, int w, int h)
{
    *b = ShmBuffer{};
    size_t size = (size_t)w * (size_t)h * 4;
    int fd = memfd_create("vornquist-window", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (ftruncate(fd, (off_t)size) != 0) {
        close(fd);
        return false;
    }
    void *pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool *pool = wl_shm_create_pool(wl.shm, fd, (int32_t)size);
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &buffer_listener, b);
    b->pixels = (uint32_t *)pixels;
    b->size = size;
    b->w = w;
    b->h = h;
    b->stale = Area{0, 0, w, h};
    return true;
}

// The screen and its buffers at w x h device pixels; false when they
// cannot be made (the old ones are kept then).
static bool make_screen(int w, int h)
{
    BITMAP *b = create_bitmap_ex(8, w, h);
    if (b == nullptr)
        return false;
    clear_bitmap(b);
    destroy_buffers();
    for (ShmBuffer &sb : wl.buffers) {
        if (!make_buffer(&sb, w, h)) {
            destroy_buffers();
            destroy_bitmap(b);
            return false;
        }
    }
    if (wl.bitmap != nullptr)
        destroy_bitmap(wl.bitmap);
    wl.bitmap = b;
    damage_all();
    return true;
}

// Works out the window's size from what the compositor gave or the
// program asked, at the scale now; a new size makes the screen again.
// Returns whether it did.
static bool fit_window()
{
    int s = scale_now_120();
    int lw, lh;
    if (wl.given_w > 0 && wl.given_h > 0) {
        lw = wl.given_w;
        lh = wl.given_h;
    } else {
        lw = logical_length(wl.own_w, s);
        lh = logical_length(wl.own_h, s);
    }
    int dw = device_length(lw, s), dh = device_length(lh, s);
    wl.logical_w = lw;
    wl.logical_h = lh;
    wl.scale_120 = s;
    if (wl.bitmap != nullptr && wl.bitmap->w == dw && wl.bitmap->h == dh)
        return false;
    return make_screen(dw, dh);
}

static void commit_frame_state(libdecor_configuration *configuration)
{
    libdecor_state *state = libdecor_state_new(wl.logical_w, wl.logical_h);
    libdecor_frame_commit(wl.frame, state, configuration);
    libdecor_state_free(state);
}

// The compositor's size or scale changed: the window follows, and the
// picture is laid out again.
static void relayout()
{
    if (wl.frame == nullptr || !wl.configured)
        return;
    int old_w = wl.logical_w, old_h = wl.logical_h;
    bool resized = fit_window();
    if (old_w != wl.logical_w || old_h != wl.logical_h)
        commit_frame_state(nullptr);
    if (resized && wl.shown && wl.on_resize != nullptr)
        wl.on_resize(wl.bitmap->w, wl.bitmap->h);
}

// The window's surface and its frame.

static void on_surface_enter(void *, wl_surface *, wl_output *output)
{
    for (int i = 0; i < wl.output_count; i++) {
        if (wl.outputs[i].output == output)
            wl.outputs[i].entered = true;
    }
    relayout();
}

static void on_surface_leave(void *, wl_surface *, wl_output *output)
{
    for (int i = 0; i < wl.output_count; i++) {
        if (wl.outputs[i].output == output)
            wl.outputs[i].entered = false;
    }
    relayout();
}

static const wl_surface_listener surface_listener = {on_surface_enter, on_surface_leave};

static void on_preferred_scale(void *, wp_fractional_scale_v1 *, uint32_t scale)
{
    wl.preferred_120 = (int)scale;
    relayout();
}

static const wp_fractional_scale_v1_listener fractional_listener = {on_preferred_scale};

static void on_configure(libdecor_frame *frame, libdecor_configuration *configuration, void *)
{
    int w = 0, h = 0;
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    bool sized = libdecor_configuration_get_content_size(configuration, frame, &w, &h);
    libdecor_configuration_get_window_state(configuration, &state);
    // Full screen, maximised or tiled the compositor sizes the window;
    // otherwise it has its own size.
    const int given = LIBDECOR_WINDOW_STATE_FULLSCREEN | LIBDECOR_WINDOW_STATE_MAXIMIZED |
                      LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                      LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM;
    if (sized && w > 0 && h > 0 && (state & given) != 0) {
        wl.given_w = w;
        wl.given_h = h;
    } else {
        wl.given_w = wl.given_h = 0;
    }
    bool resized = fit_window();
    commit_frame_state(configuration);
    wl.configured = true;
    if (resized && wl.shown && wl.on_resize != nullptr)
        wl.on_resize(wl.bitmap->w, wl.bitmap->h);
}

static void on_frame_close(libdecor_frame *, void *)
{
    if (wl.on_close != nullptr)
        wl.on_close();
}

static void on_frame_commit(libdecor_frame *, void *)
{
    if (wl.surface != nullptr)
        wl_surface_commit(wl.surface);
}

static void on_dismiss_popup(libdecor_frame *, const char *, void *)
{
}

static libdecor_frame_interface frame_listener = {
    on_configure, on_frame_close, on_frame_commit, on_dismiss_popup, nullptr, nullptr, nullptr,
    nullptr,      nullptr,        nullptr,         nullptr,          nullptr, nullptr, nullptr,
};

// A new palette redraws the whole window through it.
static void check_palette()
{
    PALETTE now;
    get_palette(now);
    if (wl.palette_known && memcmp(now, wl.palette, sizeof now) == 0)
        return;
    memcpy(wl.palette, now, sizeof now);
    for (int i = 0; i < 256; i++)
        wl.colours[i] = palette_xrgb(now[i]);
    wl.palette_known = true;
    if (wl.bitmap != nullptr)
        damage_all();
}

static void fill_buffer(ShmBuffer *b)
{
    Area a = b->stale;
    for (int y = a.y0; y < a.y1; y++) {
        const unsigned char *from = wl.bitmap->line[y];
        uint32_t *to = b->pixels + (size_t)y * (size_t)b->w;
        for (int x = a.x0; x < a.x1; x++)
            to[x] = wl.colours[from[x]];
    }
    b->stale = NO_AREA;
}

// What was drawn goes to the compositor in a buffer it does not hold; with
// none free it waits for one to come back.
static void commit_drawn()
{
    if (!wl.configured || wl.bitmap == nullptr)
        return;
    check_palette();
    if (wl.pending_count == 0)
        return;
    ShmBuffer *b = nullptr;
    for (ShmBuffer &sb : wl.buffers) {
        if (sb.buffer != nullptr && !sb.busy) {
            b = &sb;
            break;
        }
    }
    if (b == nullptr)
        return;
    fill_buffer(b);
    if (uses_viewport()) {
        wl_surface_set_buffer_scale(wl.surface, 1);
        wp_viewport_set_destination(wl.viewport, wl.logical_w, wl.logical_h);
    } else {
        wl_surface_set_buffer_scale(wl.surface, wl.scale_120 / 120);
    }
    wl_surface_attach(wl.surface, b->buffer, 0, 0);
    for (int i = 0; i < wl.pending_count; i++) {
        Area d = wl.pending[i];
        wl_surface_damage_buffer(wl.surface, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
    }
    wl_surface_commit(wl.surface);
    b->busy = true;
    wl.pending_count = 0;
}

static void on_buffer_release(void *data, wl_buffer *)
{
    ((ShmBuffer *)data)->busy = false;
    commit_drawn();
}

static void flush_connection()
{
    while (wl_display_flush(wl.display) < 0) {
        if (errno != EAGAIN)
            connection_lost();
        struct pollfd p = {wl_display_get_fd(wl.display), POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0)
            connection_lost();
    }
}

// Reads and handles what the compositor sent, if it sent anything.
static void read_connection(int timeout_ms)
{
    while (wl_display_prepare_read(wl.display) != 0) {
        if (wl_display_dispatch_pending(wl.display) < 0)
            connection_lost();
    }
    flush_connection();
    struct pollfd p = {wl_display_get_fd(wl.display), POLLIN, 0};
    if (poll(&p, 1, timeout_ms) > 0) {
        if (wl_display_read_events(wl.display) < 0 && errno != EAGAIN)
            connection_lost();
    } else {
        wl_display_cancel_read(wl.display);
    }
    if (wl_display_dispatch_pending(wl.display) < 0)
        connection_lost();
}

static bool make_window()
{
    wl.surface = wl_compositor_create_surface(wl.compositor);
    wl_surface_add_listener(wl.surface, &surface_listener, nullptr);
    if (wl.viewporter != nullptr && wl.fractional_manager != nullptr) {
        wl.viewport = wp_viewporter_get_viewport(wl.viewporter, wl.surface);
        wl.fractional = wp_fractional_scale_manager_v1_get_fractional_scale(wl.fractional_manager, wl.surface);
        wp_fractional_scale_v1_add_listener(wl.fractional, &fractional_listener, nullptr);
    }
    wl.frame = libdecor_decorate(wl.decor, wl.surface, &frame_listener, nullptr);
    if (wl.frame == nullptr)
        return false;
    libdecor_frame_set_app_id(wl.frame, APP_ID);
    libdecor_frame_set_title(wl.frame, wl.title[0] ? wl.title : "Vornquist");
    return true;
}

// A window keeps its size: the compositor may give it another in full
// screen or maximised, but no edge drags it (and a tiling compositor
// floats it, as it does a fixed-size X11 window).
static void fix_window_size()
{
    if (wl.fullscreen) {
        libdecor_frame_set_min_content_size(wl.frame, 0, 0);
        libdecor_frame_set_max_content_size(wl.frame, 0, 0);
        return;
    }
    int s = scale_now_120();
    int lw = logical_length(wl.own_w, s), lh = logical_length(wl.own_h, s);
    libdecor_frame_set_min_content_size(wl.frame, lw, lh);
    libdecor_frame_set_max_content_size(wl.frame, lw, lh);
}

static int wl_set_mode(MonitorArea m, int w, int h, bool fullscreen)
{
    (void)m;
    if (wl.display == nullptr || w <= 0 || h <= 0)
        return -1;
    bool first = wl.surface == nullptr;
    if (first && !make_window()) {
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "the compositor gives no window");
        return -1;
    }
    wl.own_w = w;
    wl.own_h = h;
    bool was_fullscreen = wl.fullscreen;
    wl.fullscreen = fullscreen;
    fix_window_size();
    if (first) {
        libdecor_frame_map(wl.frame);
        int64_t until = monotonic_ns() + CONFIGURE_WAIT_NS;
        while (!wl.configured && monotonic_ns() < until)
            read_connection(100);
        if (!wl.configured) {
            snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "the compositor does not configure the window");
            return -1;
        }
        // Full screen once the toplevel is there (libdecor makes it on the
        // way to the first configure, and has nothing to ask before): the
        // window is the monitor's size already, and the compositor's
        // configure for full screen follows.
        if (fullscreen)
            libdecor_frame_set_fullscreen(wl.frame, nullptr);
    } else {
        if (fullscreen && !was_fullscreen)
            libdecor_frame_set_fullscreen(wl.frame, nullptr);
        else if (!fullscreen && was_fullscreen)
            libdecor_frame_unset_fullscreen(wl.frame);
        int old_w = wl.logical_w, old_h = wl.logical_h;
        fit_window();
        if (old_w != wl.logical_w || old_h != wl.logical_h)
            commit_frame_state(nullptr);
    }
    if (wl.bitmap == nullptr) {
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "out of memory for a %dx%d window", w, h);
        return -1;
    }
    clear_bitmap(wl.bitmap);
    damage_all();
    commit_drawn();
    if (!wl.shown) {
        wl.shown = true;
        // The window shows: the launcher's start-up feedback may end.
        if (wl.activation != nullptr && wl.token[0] != '\0')
            xdg_activation_v1_activate(wl.activation, wl.token, wl.surface);
        wl.token[0] = '\0';
    }
    flush_connection();
    return 0;
}

static BITMAP *wl_screen()
{
    return wl.bitmap;
}

static void wl_damaged(int x, int y, int w, int h)
{
    if (wl.bitmap == nullptr)
        return;
    Area a = {x < 0 ? 0 : x, y < 0 ? 0 : y, x + w, y + h};
    if (a.x1 > wl.bitmap->w)
        a.x1 = wl.bitmap->w;
    if (a.y1 > wl.bitmap->h)
        a.y1 = wl.bitmap->h;
    add_pending(a);
    for (ShmBuffer &b : wl.buffers)
        add_area(&b.stale, a);
}

static void wl_on_close(void (*hook)())
{
    wl.on_close = hook;
}

static void wl_on_resize(void (*hook)(int w, int h))
{
    wl.on_resize = hook;
}

static void wl_name_window(const char *title, BITMAP *icon, const RGB *palette)
{
    // The icon is the desktop entry's, found through the app id.
    (void)icon;
    (void)palette;
    snprintf(wl.title, sizeof wl.title, "%s", title);
    if (wl.frame != nullptr)
        libdecor_frame_set_title(wl.frame, wl.title);
}

static void wl_take_held_keys_once(bool once)
{
    wl_keyboard_take_once(once);
}

// The compositor tells every press and release of the window's keys.
static bool wl_key_down(int scancode, bool released)
{
    (void)released;
    return wl_keyboard_key_down(scancode);
}

// The loop's waits poll the connection from the start: there is no
// thread of Allegro's to take input over from.
static bool wl_take_over_input()
{
    return wl.display != nullptr;
}

static void wl_give_back_input()
{
}

static bool wl_input_taken()
{
    return wl.display != nullptr;
}

static int wl_input_fd()
{
    return wl.display != nullptr ? wl_display_get_fd(wl.display) : -1;
}

static void wl_before_wait()
{
    if (wl.display == nullptr)
        return;
    commit_drawn();
    flush_connection();
}

static void wl_handle_input()
{
    if (wl.display == nullptr)
        return;
    read_connection(0);
    wl_keyboard_repeat(monotonic_ns());
    commit_drawn();
    flush_connection();
}

static bool wl_input_pending()
{
    return wl.display != nullptr && monotonic_ns() >= wl_keyboard_repeat_due_ns();
}

static int64_t wl_due_ns()
{
    return wl_keyboard_repeat_due_ns();
}

const DisplaySide wayland_display_side = {
    "wayland",
    wl_start,
    wl_monitor,
    wl_set_mode,
    wl_screen,
    wl_damaged,
    wl_on_close,
    wl_on_resize,
    wl_name_window,
    wl_take_held_keys_once,
    wl_key_down,
    wl_take_over_input,
    wl_give_back_input,
    wl_input_taken,
    wl_input_fd,
    wl_before_wait,
    wl_handle_input,
    wl_input_pending,
    wl_due_ns,
};
