/* A native Wayland window for the tests of the Wayland tooling: an
   xdg-shell toplevel that shows a known 320x200 pattern in a wl_shm
   buffer, each pattern pixel a block of S x S device pixels, where S is the
   buffer scale: the integer scale of the output the window is on (or the
   one given with --scale). Where the compositor prefers a fractional scale
   F (wp_fractional_scale_v1), the buffer has the window's size in device
   pixels, shown at its logical size through wp_viewporter, and each
   pattern pixel is a block of floor(F) device pixels. It centres the
   pattern on black in whatever size the compositor configures (full
   screen, a tile).

   It reports on standard output, one line each, as they happen:
     scale S                    the buffer scale it draws at now
     fractional N               the compositor's preferred scale, N/120
     configure W H STATE...     a configure (logical size; fullscreen,
                                maximized, activated)
     shown W H B                a buffer of W x H device pixels committed,
                                the pattern in blocks of B x B
     focus in|out               the keyboard's focus
     repeat RATE DELAY          the compositor's key repeat
     key CODE KEYSYM down|up T  a key (its evdev code, its keysym's name,
                                the event's time in milliseconds)
     closed                     the compositor asked it to close; it exits 0
   Usage: wl_pattern [--scale S] [--app-id ID]
   The pattern pixel (x, y) has the colour of pattern_pixel() below, which
   tests/support/vornquist_check/wayland.py computes too. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

enum { PATTERN_W = 320, PATTERN_H = 200, MAX_OUTPUTS = 8 };

struct output {
    struct wl_output *wl;
    int scale;
    int entered;  /* the window is on it */
};

static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct xdg_wm_base *wm_base;
static struct wl_seat *seat;
static struct wp_fractional_scale_manager_v1 *fractional_manager;
static struct wp_viewporter *viewporter;
static struct wp_viewport *viewport;
static int fractional;            /* the preferred scale in 120ths, 0: none or whole */
static struct wl_keyboard *keyboard;
static struct output outputs[MAX_OUTPUTS];
static int output_count;

static struct wl_surface *surface;
static struct xdg_surface *xdg_surface;
static struct xdg_toplevel *toplevel;
static int fixed_scale;           /* 0: follow the output's */
static int scale = 1;
static int width = PATTERN_W, height = PATTERN_H;  /* logical */
static int pending_w, pending_h;
static int configured;

static struct xkb_context *xkb;
static struct xkb_keymap *keymap;
static struct xkb_state *xkb_state;

static uint32_t pattern_pixel(int x, int y)
{
    uint32_t r = (uint32_t)(x * 37 + y * 11 + 91) & 255;
    uint32_t g = (uint32_t)(x * 5 + y * 53 + 23) & 255;
    uint32_t b = (uint32_t)((x ^ y) * 29 + 57) & 255;
    return 0xff000000u | r << 16 | g << 8 | b;
}

static void buffer_release(void *data, struct wl_buffer *buffer)
{
    (void)data;
    wl_buffer_destroy(buffer);
}

static const struct wl_buffer_listener buffer_listener = {buffer_release};

static void draw(void)
{
    /* The buffer's size in device pixels and the pattern's block. */
    int w = width * scale, h = height * scale, block = scale;
    if (fractional) {
        w = (width * fractional + 60) / 120;
        h = (height * fractional + 60) / 120;
        block = fractional / 120 > 0 ? fractional / 120 : 1;
    }
    int stride = w * 4;
    size_t size = (size_t)stride * (size_t)h;
    int fd = memfd_create("wl_pattern", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
        fprintf(stderr, "wl_pattern: no buffer: %s\n", strerror(errno));
        exit(1);
    }
    uint32_t *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        fprintf(stderr, "wl_pattern: no buffer: %s\n", strerror(errno));
        exit(1);
    }
    int x0 = (w - PATTERN_W * block) / 2, y0 = (h - PATTERN_H * block) / 2;
    if (!fractional) {
        /* Whole logical pixels, as before the scale came. */
        x0 = (width - PATTERN_W) / 2 * scale;
        y0 = (height - PATTERN_H) / 2 * scale;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int px = (x - x0) / block, py = (y - y0) / block;
            int inside = x >= x0 && y >= y0 && px < PATTERN_W && py < PATTERN_H;
            pixels[(size_t)y * (size_t)w + (size_t)x] = inside ? pattern_pixel(px, py) : 0xff000000u;
        }
    munmap(pixels, size);
    struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    struct wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer, &buffer_listener, NULL);
    wl_shm_pool_destroy(pool);
    close(fd);
    if (fractional) {
        wl_surface_set_buffer_scale(surface, 1);
        wp_viewport_set_destination(viewport, width, height);
    } else {
        wl_surface_set_buffer_scale(surface, scale);
        if (viewport != NULL)
            wp_viewport_set_destination(viewport, -1, -1);
    }
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, w, h);
    wl_surface_commit(surface);
    printf("shown %d %d %d\n", w, h, block);
}

static void set_scale(int s)
{
    if (s < 1)
        s = 1;
    if (s == scale)
        return;
    scale = s;
    printf("scale %d\n", scale);
    if (configured)
        draw();
}

/* The compositor's preferred scale: a whole one is a buffer scale, any
   other needs the viewport. */
static void preferred_scale(void *data, struct wp_fractional_scale_v1 *f, uint32_t n)
{
    (void)data, (void)f;
    printf("fractional %u\n", n);
    if (fixed_scale != 0)
        return;
    if (n % 120 == 0 || viewport == NULL) {
        int was = fractional;
        fractional = 0;
        if (was && (int)n / 120 == scale && configured)
            draw();
        set_scale((int)(n + 119) / 120);
    } else if ((int)n != fractional) {
        fractional = (int)n;
        if (configured)
            draw();
    }
}

static const struct wp_fractional_scale_v1_listener fractional_listener = {preferred_scale};

/* The outputs: their integer scale. */
static void output_geometry(void *data, struct wl_output *o, int32_t x, int32_t y, int32_t pw, int32_t ph,
                            int32_t subpixel, const char *make, const char *model, int32_t transform)
{
    (void)data, (void)o, (void)x, (void)y, (void)pw, (void)ph, (void)subpixel, (void)make, (void)model,
        (void)transform;
}

static void output_mode(void *data, struct wl_output *o, uint32_t flags, int32_t w, int32_t h, int32_t refresh)
{
    (void)data, (void)o, (void)flags, (void)w, (void)h, (void)refresh;
}

/* A scale that changes while the window is on the output counts at once. */
static void output_done(void *data, struct wl_output *o)
{
    (void)o;
    struct output *out = data;
    if (out->entered && fixed_scale == 0 && fractional_manager == NULL)
        set_scale(out->scale);
}

static void output_scale(void *data, struct wl_output *o, int32_t factor)
{
    (void)o;
    ((struct output *)data)->scale = factor;
}

/* Bound at version 2: the later events (name, description) never come. */
static const struct wl_output_listener output_listener = {
    .geometry = output_geometry, .mode = output_mode, .done = output_done, .scale = output_scale};

static void surface_enter(void *data, struct wl_surface *s, struct wl_output *o)
{
    (void)data, (void)s;
    for (int i = 0; i < output_count; i++)
        if (outputs[i].wl == o) {
            outputs[i].entered = 1;
            if (fixed_scale == 0 && fractional_manager == NULL)
                set_scale(outputs[i].scale);
        }
}

static void surface_leave(void *data, struct wl_surface *s, struct wl_output *o)
{
    (void)data, (void)s;
    for (int i = 0; i < output_count; i++)
        if (outputs[i].wl == o)
            outputs[i].entered = 0;
}

static const struct wl_surface_listener surface_listener = {surface_enter, surface_leave};

/* The shell. */
static void wm_ping(void *data, struct xdg_wm_base *base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {wm_ping};

static void toplevel_configure(void *data, struct xdg_toplevel *t, int32_t w, int32_t h, struct wl_array *states)
{
    (void)data, (void)t;
    pending_w = w;
    pending_h = h;
    printf("configure %d %d", w, h);
    uint32_t *state;
    wl_array_for_each(state, states)
    {
        if (*state == XDG_TOPLEVEL_STATE_FULLSCREEN)
            printf(" fullscreen");
        else if (*state == XDG_TOPLEVEL_STATE_MAXIMIZED)
            printf(" maximized");
        else if (*state == XDG_TOPLEVEL_STATE_ACTIVATED)
            printf(" activated");
    }
    printf("\n");
}

static void toplevel_close(void *data, struct xdg_toplevel *t)
{
    (void)data, (void)t;
    printf("closed\n");
    exit(0);
}

/* xdg_wm_base bound at version 1: the later events never come. */
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

static void xdg_surface_configure(void *data, struct xdg_surface *s, uint32_t serial)
{
    (void)data;
    xdg_surface_ack_configure(s, serial);
    int w = pending_w > 0 ? pending_w : PATTERN_W, h = pending_h > 0 ? pending_h : PATTERN_H;
    if (!configured || w != width || h != height) {
        width = w;
        height = h;
        configured = 1;
        draw();
    } else {
        wl_surface_commit(surface);
    }
}

static const struct xdg_surface_listener xdg_surface_listener = {xdg_surface_configure};

/* The keyboard. */
static void keyboard_keymap(void *data, struct wl_keyboard *k, uint32_t format, int32_t fd, uint32_t size)
{
    (void)data, (void)k;
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(fd);
        return;
    }
    char *text = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED)
        return;
    struct xkb_keymap *next = xkb_keymap_new_from_string(xkb, text, XKB_KEYMAP_FORMAT_TEXT_V1, 0);
    munmap(text, size);
    if (next == NULL)
        return;
    if (xkb_state)
        xkb_state_unref(xkb_state);
    if (keymap)
        xkb_keymap_unref(keymap);
    keymap = next;
    xkb_state = xkb_state_new(keymap);
}

static void keyboard_enter(void *data, struct wl_keyboard *k, uint32_t serial, struct wl_surface *s,
                           struct wl_array *keys)
{
    (void)data, (void)k, (void)serial, (void)s, (void)keys;
    printf("focus in\n");
}

static void keyboard_leave(void *data, struct wl_keyboard *k, uint32_t serial, struct wl_surface *s)
{
    (void)data, (void)k, (void)serial, (void)s;
    printf("focus out\n");
}

static void keyboard_key(void *data, struct wl_keyboard *k, uint32_t serial, uint32_t time, uint32_t key,
                         uint32_t state)
{
    (void)data, (void)k, (void)serial, (void)time;
    char name[64] = "?";
    if (xkb_state != NULL)
        xkb_keysym_get_name(xkb_state_key_get_one_sym(xkb_state, key + 8), name, sizeof name);
    printf("key %u %s %s %u\n", key, name, state == WL_KEYBOARD_KEY_STATE_PRESSED ? "down" : "up", time);
}

static void keyboard_modifiers(void *data, struct wl_keyboard *k, uint32_t serial, uint32_t depressed,
                               uint32_t latched, uint32_t locked, uint32_t group)
{
    (void)data, (void)k, (void)serial;
    if (xkb_state != NULL)
        xkb_state_update_mask(xkb_state, depressed, latched, locked, 0, 0, group);
}

static void keyboard_repeat(void *data, struct wl_keyboard *k, int32_t rate, int32_t delay)
{
    (void)data, (void)k;
    printf("repeat %d %d\n", rate, delay);
}

static const struct wl_keyboard_listener keyboard_listener = {keyboard_keymap, keyboard_enter, keyboard_leave,
                                                              keyboard_key, keyboard_modifiers, keyboard_repeat};

static void seat_capabilities(void *data, struct wl_seat *s, uint32_t caps)
{
    (void)data;
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard == NULL) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
    }
}

static void seat_name(void *data, struct wl_seat *s, const char *name)
{
    (void)data, (void)s, (void)name;
}

static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    (void)data;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0)
        fractional_manager = wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1);
    else if (strcmp(interface, wp_viewporter_interface.name) == 0)
        viewporter = wl_registry_bind(registry, name, &wp_viewporter_interface, 1);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL) {
        seat = wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5);
        wl_seat_add_listener(seat, &seat_listener, NULL);
    } else if (strcmp(interface, wl_output_interface.name) == 0 && output_count < MAX_OUTPUTS && version >= 2) {
        struct output *o = &outputs[output_count++];
        o->scale = 1;
        o->wl = wl_registry_bind(registry, name, &wl_output_interface, 2);
        wl_output_add_listener(o->wl, &output_listener, o);
    }
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

int main(int argc, char **argv)
{
    const char *app_id = "vornquist-probe";
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            fixed_scale = atoi(argv[++i]);
        else if (strcmp(argv[i], "--app-id") == 0 && i + 1 < argc)
            app_id = argv[++i];
        else {
            fprintf(stderr, "usage: wl_pattern [--scale S] [--app-id ID]\n");
            return 2;
        }
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wl_pattern: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);  /* the outputs' scales */
    if (compositor == NULL || shm == NULL || wm_base == NULL) {
        fprintf(stderr, "wl_pattern: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    if (fixed_scale > 0)
        scale = fixed_scale;
    printf("scale %d\n", scale);
    surface = wl_compositor_create_surface(compositor);
    wl_surface_add_listener(surface, &surface_listener, NULL);
    if (fractional_manager != NULL && viewporter != NULL) {
        viewport = wp_viewporter_get_viewport(viewporter, surface);
        struct wp_fractional_scale_v1 *f = wp_fractional_scale_manager_v1_get_fractional_scale(fractional_manager,
                                                                                                 surface);
        wp_fractional_scale_v1_add_listener(f, &fractional_listener, NULL);
    } else if (fractional_manager != NULL) {
        /* The preferred scale without a viewport: followed as a whole one. */
        struct wp_fractional_scale_v1 *f = wp_fractional_scale_manager_v1_get_fractional_scale(fractional_manager,
                                                                                                 surface);
        wp_fractional_scale_v1_add_listener(f, &fractional_listener, NULL);
    }
    xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg_surface, &xdg_surface_listener, NULL);
    toplevel = xdg_surface_get_toplevel(xdg_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_app_id(toplevel, app_id);
    xdg_toplevel_set_title(toplevel, app_id);
    wl_surface_commit(surface);
    while (wl_display_dispatch(display) >= 0)
        ;
    fprintf(stderr, "wl_pattern: lost the compositor\n");
    return 1;
}
