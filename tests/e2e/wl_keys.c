/* Sends keys to the Wayland compositor's focused window as a keyboard of
   its own, through whichever of two protocols the compositor offers: KDE's
   org_kde_kwin_fake_input (KWin) or zwp_virtual_keyboard_v1 (wlroots'
   compositors, such as sway). It reads commands from its standard input,
   one a line, and answers each with "ok" once the compositor has taken it
   (a round trip), or with "error ..." on standard error and status 1:
     press CODE      the key of evdev code CODE goes down
     release CODE    ... and up again
   Usage: wl_keys. It prints "ready PROTOCOL" once it can send.
   wl_keys --wait-keyboard only waits, up to 10 s, until the compositor's
   seat has a keyboard (mutter's remote desktop adds its own with its
   first key), prints "keyboard" and exits 0, or 1 if none came. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

static struct wl_seat *seat;
static struct org_kde_kwin_fake_input *fake_input;
static struct zwp_virtual_keyboard_manager_v1 *keyboard_manager;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    (void)data;
    if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboard_manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static uint32_t seat_caps;

static void seat_capabilities(void *data, struct wl_seat *s, uint32_t caps)
{
    (void)data, (void)s;
    seat_caps = caps;
}

static void seat_name(void *data, struct wl_seat *s, const char *name)
{
    (void)data, (void)s, (void)name;
}

static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

static int wait_keyboard(struct wl_display *display)
{
    if (seat == NULL) {
        fprintf(stderr, "error: the compositor has no seat\n");
        return 1;
    }
    wl_seat_add_listener(seat, &seat_listener, NULL);
    for (int tries = 0; tries < 200; tries++) {
        if (wl_display_roundtrip(display) < 0)
            break;
        if (seat_caps & WL_SEAT_CAPABILITY_KEYBOARD) {
            printf("keyboard\n");
            return 0;
        }
        usleep(50000);
    }
    fprintf(stderr, "error: the seat has no keyboard after 10 s\n");
    return 1;
}

static uint32_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* The virtual keyboard's keymap: the evdev rules' US layout, the one the
   tests' codes are named for, handed over in a sealed memory file. */
static struct xkb_state *give_keymap(struct zwp_virtual_keyboard_v1 *keyboard)
{
    struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    struct xkb_keymap *keymap = context ? xkb_keymap_new_from_names(context, &names, 0) : NULL;
    char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    if (text == NULL) {
        fprintf(stderr, "error: no US keymap from xkbcommon\n");
        exit(1);
    }
    size_t size = strlen(text) + 1;
    int fd = memfd_create("wl_keys-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
        fprintf(stderr, "error: cannot write the keymap: %s\n", strerror(errno));
        exit(1);
    }
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    free(text);
    return xkb_state_new(keymap);
}

int main(int argc, char **argv)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "error: cannot connect to the Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "error: the compositor ended the connection\n");
        return 1;
    }
    if (argc == 2 && strcmp(argv[1], "--wait-keyboard") == 0)
        return wait_keyboard(display);
    struct zwp_virtual_keyboard_v1 *keyboard = NULL;
    struct xkb_state *state = NULL;
    const char *protocol;
    if (fake_input != NULL) {
        org_kde_kwin_fake_input_authenticate(fake_input, "vornquist tests", "keys for the window under test");
        protocol = "fake-input";
    } else if (keyboard_manager != NULL && seat != NULL) {
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
        state = give_keymap(keyboard);
        protocol = "virtual-keyboard";
    } else {
        fprintf(stderr, "error: the compositor offers neither org_kde_kwin_fake_input nor "
                        "zwp_virtual_keyboard_manager_v1\n");
        return 1;
    }
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "error: the compositor refused %s (protocol error %d)\n", protocol,
                wl_display_get_error(display));
        return 1;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    printf("ready %s\n", protocol);

    char line[128];
    while (fgets(line, sizeof line, stdin) != NULL) {
        char verb[16];
        unsigned code;
        if (sscanf(line, "%15s %u", verb, &code) != 2 ||
            (strcmp(verb, "press") != 0 && strcmp(verb, "release") != 0) || code > 767) {
            fprintf(stderr, "error: not a command: %s", line);
            return 1;
        }
        int down = strcmp(verb, "press") == 0;
        if (fake_input != NULL) {
            org_kde_kwin_fake_input_keyboard_key(fake_input, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                                       : WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
            zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code, down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                                       : WL_KEYBOARD_KEY_STATE_RELEASED);
            /* The modifiers the key leaves, as a keyboard reports them
               (Alt held for a chord). xkb's codes are evdev's plus 8. */
            xkb_state_update_key(state, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
            zwp_virtual_keyboard_v1_modifiers(keyboard,
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                              xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                              xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
        }
        if (wl_display_roundtrip(display) < 0) {
            fprintf(stderr, "error: the compositor ended the connection (protocol error %d)\n",
                    wl_display_get_error(display));
            return 1;
        }
        printf("ok\n");
    }
    wl_display_disconnect(display);
    return 0;
}
