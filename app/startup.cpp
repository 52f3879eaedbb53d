#include "app/startup.h"

#include <allegro.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/options.h"
#include "capture/capture.h"
#include "input/keys.h"
#include "loop/pacing.h"
#include "loop/quit_requests.h"
#include "panel/panel.h"
#include "platform/i_console.h"
#include "platform/i_display.h"
#include "platform/i_signal.h"
#include "sound/cues.h"
#include "sprites/pcx_check.h"
#include "sprites/sprites.h"
#include "timekeeping/entry.h"
#include "timekeeping/last_departed.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"
#include "video/window.h"

void start_failed(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("vornquist: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(1);
}

// The frame loop's state, once start-up has read the clock into its
// destination; a display lost before that leaves nothing to save. Read on
// whichever thread finds the connection broken.
static std::atomic<const FrameState *> frame_to_save(nullptr);

// The display went away (`what` says how): the destination is saved as a
// quit saves it (there is no window left for the quit's cue and pauses),
// and the program ends with status 1.
static void save_destination_and_leave(const char *what)
{
    const FrameState *frame = frame_to_save.load();
    bool saved = frame != nullptr;
    if (saved)
        save_last_departed(frame->slots);
    console_restore();
    fprintf(stderr, saved ? "vornquist: %s; the Destination Time is saved\n" : "vornquist: %s\n", what);
    fflush(stderr);
}

static void check_panel_picture()
{
    if (panel_picture() == nullptr)
        start_failed("cannot use the panel picture timepanl.pcx: %s", panel_load_error());
}

// The window's name and its icon, vornquist.pcx, before the window is
// shown; a missing or unusable icon leaves the window without one.
static void name_the_window()
{
    char why[256];
    PALETTE pal;
    BITMAP *icon = nullptr;
    if (check_pcx_file("vornquist.pcx", 1, 1, true, why, sizeof why))
        icon = load_pcx("vornquist.pcx", pal);
    if (icon != nullptr && bitmap_color_depth(icon) != 8) {
        destroy_bitmap(icon);
        icon = nullptr;
    }
    display_name_window("Vornquist", icon, pal);
    if (icon != nullptr)
        destroy_bitmap(icon);
}

// The window system asked for: the command line's, else
// VORNQUIST_WINDOW_SYSTEM's (a name it does not know is said and left
// aside), else none.
static DisplayChoice window_system_asked(const LaunchOptions &options)
{
    if (options.window_system != OPTION_UNSET)
        return (DisplayChoice)options.window_system;
    const char *name = getenv("VORNQUIST_WINDOW_SYSTEM");
    if (name == nullptr || name[0] == '\0')
        return DISPLAY_ANY;
    int v = window_system_named(name);
    if (v >= 0)
        return (DisplayChoice)v;
    fprintf(stderr, "vornquist: VORNQUIST_WINDOW_SYSTEM='%s' is not wayland or x11; using the session's own\n",
            name);
    return DISPLAY_ANY;
}

void start_library(LaunchOptions *options)
{
    DisplayChoice choice = window_system_asked(*options);
    if (display_start(choice, save_destination_and_leave) != 0) {
        const char *why = allegro_error[0] ? allegro_error : "no system driver";
        if (choice == DISPLAY_WAYLAND)
            start_failed("cannot open a window on Wayland: %s (is WAYLAND_DISPLAY set to a running compositor?)", why);
        start_failed("cannot start the graphics library: %s (is DISPLAY set to a running X server?)", why);
    }
    // After allegro_init, which puts handlers of its own on SIGINT and
    // SIGTERM.
    install_signal_handlers(quit_to_frame_loop);
    name_the_window();
    // Allegro's configuration routines, which read the settings file, work
    // once the library is started.
    read_settings_file(options);
    apply_option_defaults(options);
}

void start_keyboard()
{
    static bool started = false;
    if (started)
        return;
    if (install_keyboard() != 0)
        start_failed("cannot start the keyboard service");
    wake_on_keys();
    started = true;
}

void start_up(FrameState *frame, const LaunchOptions &options, int menu_key)
{
    char why[256];

    set_cue_volume(options.volume);
    // No timer service: the tick is kept by the main loop's waits, and
    // nothing else needs one (the keyboard installs it itself where its
    // driver repeats keys by timer).
    start_keyboard();
    start_sound(menu_key);

    load_cue_samples();

    int scale = options.scale == OPTION_UNSET ? 0 : options.scale;
    if (!open_panel_window(scale, options.fullscreen == 1, why, sizeof why))
        start_failed("%s", why);
    back_buffer = create_bitmap(PANEL_W, PANEL_H);
    if (back_buffer == nullptr)
        start_failed("cannot create the 320x200 back buffer: out of memory");

    load_time_panel();
    check_panel_picture();

    load_sprite_objects();
    place_month_sprites();

    *frame = first_frame_state();
    set_blink_flag(0);
    start_half_second_tick();

    PanelTime reading = read_clock();
    set_slot_time(&frame->slots, SLOT_DESTINATION, reading);
    if (load_last_departed(&frame->slots) == 0)
        set_slot_time(&frame->slots, SLOT_LAST_DEPARTED, reading);
    frame_to_save.store(frame);

    pause_for_ms(500);
}
