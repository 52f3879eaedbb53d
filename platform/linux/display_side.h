// The display systems beneath the Linux program: a Wayland compositor
// (platform/wayland/) and an X server (platform/x11/). Each fills one of
// these records; platform/linux/i_display.cpp chooses one at start, and the
// seams of platform/i_display.h, i_loop_io.h and i_pacing.h call its
// entries. Until a choice is made (the tests that start Allegro on X
// themselves) the X11 side answers.
#pragma once

#include <cstdint>

#include "platform/i_display.h"

struct DisplaySide {
    const char *name;

    // platform/i_display.h, entry for entry.
    int (*start)(void (*on_lost)(const char *what));
    MonitorArea (*monitor)();
    int (*set_mode)(MonitorArea m, int w, int h, bool fullscreen);
    BITMAP *(*screen)();
    void (*damaged)(int x, int y, int w, int h);
    void (*on_close)(void (*hook)());
    void (*on_resize)(void (*hook)(int w, int h));
    void (*name_window)(const char *title, BITMAP *icon, const RGB *palette);
    void (*take_held_keys_once)(bool once);
    bool (*key_down)(int scancode, bool released);

    // The loop's waits (platform/linux/i_loop_io.cpp). From take_over_input
    // until give_back_input the waits handle the display's input
    // themselves (X11: Allegro's background thread is stopped meanwhile);
    // take_over_input returns false where it cannot, and input is then
    // handled elsewhere.
    bool (*take_over_input)();
    void (*give_back_input)();
    bool (*input_taken)();
    // The connection the waits poll while they handle input; -1 when none.
    int (*input_fd)();
    // Sends what was drawn and asked for, before each wait.
    void (*before_wait)();
    // Reads and handles what the connection brought.
    void (*handle_input)();
    // Whether handle_input has work without the connection being
    // readable: input read already, which leaves the connection quiet, or
    // what due_ns said is due.
    bool (*input_pending)();
    // When the side next needs handle_input without input (a held key's
    // repeat); INT64_MAX when only input can bring it.
    int64_t (*due_ns)();
};

extern const DisplaySide x11_display_side;
extern const DisplaySide wayland_display_side;

// The side chosen (the X11 side until display_start chooses).
const DisplaySide &display_side();
