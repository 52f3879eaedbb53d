/* Asks the Wayland compositor in WAYLAND_DISPLAY for an activation token,
   as a launcher does before it runs a program: xdg_activation_v1's
   get_activation_token, with the app id "vornquist" and neither a serial
   nor a surface (a launcher started from a terminal or a script has
   neither), then commit. Prints the token from the "done" event on a line
   of its own. Exits 1 when the compositor has no xdg_activation_v1 or no
   token came within SECONDS.
   Usage: wl_activation SECONDS */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

static struct xdg_activation_v1 *activation;
static char *token_text;

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0 && activation == NULL)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_done(void *data, struct xdg_activation_token_v1 *token, const char *text)
{
    (void)data;
    (void)token;
    token_text = strdup(text);
}

static const struct xdg_activation_token_v1_listener token_listener = {on_done};

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* Dispatches the compositor's events until *done or the deadline; 0 once
   *done, -1 on the deadline or a broken connection. */
static int dispatch_until(struct wl_display *display, int (*done)(void), double deadline)
{
    while (!done()) {
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return -1;
        }
        if (done()) {
            wl_display_cancel_read(display);
            return 0;
        }
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return -1;
        }
        double left = deadline - now();
        if (left <= 0) {
            wl_display_cancel_read(display);
            return -1;
        }
        struct pollfd p = {wl_display_get_fd(display), POLLIN, 0};
        int ready = poll(&p, 1, (int)(left * 1000) + 1);
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno != EINTR)
                return -1;
            continue;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return -1;
    }
    return 0;
}

static int registry_done;
static void on_sync(void *data, struct wl_callback *callback, uint32_t serial)
{
    (void)data;
    (void)serial;
    wl_callback_destroy(callback);
    registry_done = 1;
}

static const struct wl_callback_listener sync_listener = {on_sync};

static int globals_listed(void)
{
    return registry_done;
}

static int token_given(void)
{
    return token_text != NULL;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: wl_activation SECONDS\n");
        return 2;
    }
    double deadline = now() + atof(argv[1]);
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wl_activation: cannot connect to the Wayland compositor\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_callback_add_listener(wl_display_sync(display), &sync_listener, NULL);
    if (dispatch_until(display, globals_listed, deadline) != 0) {
        fprintf(stderr, "wl_activation: no answer from the compositor within %s s\n", argv[1]);
        return 1;
    }
    if (activation == NULL) {
        fprintf(stderr, "wl_activation: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    struct xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(token, &token_listener, NULL);
    xdg_activation_token_v1_set_app_id(token, "vornquist");
    xdg_activation_token_v1_commit(token);
    if (dispatch_until(display, token_given, deadline) != 0) {
        fprintf(stderr, "wl_activation: no token within %s s\n", argv[1]);
        return 1;
    }
    printf("%s\n", token_text);
    fflush(stdout);
    free(token_text);
    xdg_activation_token_v1_destroy(token);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
    return 0;
}
