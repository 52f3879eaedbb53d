#include "app/startup.h"

#include <allegro.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "capture/capture.h"
#include "panel/panel.h"
#include "platform/i_console.h"
#include "platform/i_display.h"
#include "input/keys.h"
#include "app/options.h"
#include "platform/i_pacing.h"
#include "platform/i_signal.h"
#include "video/textscreen.h"
#include "video/window.h"
#include "sound/cues.h"
#include "sprites/pcx_check.h"
#include "sprites/sprites.h"
#include "timekeeping/entry.h"
#include "timekeeping/last_departed.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

const char INTRO_TEXT[] =
    "Vornquist v0.11 - A useless novelty program\n"
    "Made by the Vornquist team, a small desk-clock workshop\n"
    "\n"
    "This program has no specific value, except for those who wish to pretend\n"
    "that their desk clock is far more than a clock.\n"
    "\n"
    "So far, all this does is work as a fancy computer clock.  The graphics\n"
    "included here are FAR from perfect, I know.  :)  Anyway, simple usage:\n"
    "\n"
    "* Enter your destination time on your keypad.  (Make sure to ENTER it!)\n"
    "* Should have all known calender tricks (30/31st end of month, and leap\n"
    "  years are correctly figured, I THINK)\n"
    "* \"Last Time Departed\" is recorded when you exit, whatever your \"Destination\n"
    "  Time\" was.  (Sorry, I couldn't think of any other good use until\n"
    "  we can \"time travel\" :)\n"
    "* Press F1 to capture a BMP of your destination time if you want,\n"
    "  show off to your friends where you would go ;)\n"
    "\n"
    "This program is really not bad for something written within 5 hours :)\n"
    "\n"
    "Questions and bug reports: see the README that came with this program.\n"
    "\n"
    "-- Press any key to start --";

const char SOUND_MENU_TEXT[] =
    "Sound card mode (press number next to desired selection):\n"
    "\n"
    "1) Sound Blaster 1.0\n"
    "2) Sound Blaster 2.0 (works for almost anything SB compatable)\n"
    "3) Sound Blaster Pro (default for most)\n"
    "4) Sound Blaster 16";

int run_console_dialogue()
{
    console_prompt_key(INTRO_TEXT);
    console_clear();
    int menu_key = console_prompt_key(SOUND_MENU_TEXT);
    // The menu's last line has no line end of its own. It gets one once the
    // key is read, so that whatever the terminal shows next, a message or
    // the shell's prompt after the quit, starts on a line of its own.
    console_print("\n");
    return menu_key;
}

[[noreturn]] static void fail_start(const char *what)
{
    fprintf(stderr, "vornquist: %s\n", what);
    exit(1);
}

// Set once start-up has read the clock into the destination; a display lost
// before that leaves nothing to save. Read on whichever thread finds the
// connection broken.
static std::atomic<bool> destination_set(false);

// The display went away: the destination is saved as a quit saves it
// (there is no window left for the quit's cue and pauses), and the
// program ends with status 1.
static void save_destination_and_leave()
{
    bool saved = destination_set.load();
    if (saved)
        save_last_departed();
    console_restore();
    fputs(saved ? "vornquist: lost the connection to the X server; the Destination Time is saved\n"
                          : "vornquist: lost the connection to the X server\n",
          stderr);
    fflush(stderr);
}

void reset_frame_state()
{
    wipe_counter = 0;
    error_hold = 0;
    digit_count = 0;
    capture_latch = 0;
    blink_flag.store(0);
}

static void check_panel_picture()
{
    if (panel_bitmap == nullptr) {
        char why[256];
        snprintf(why, sizeof why, "cannot use the panel picture timepanl.pcx: %s", panel_load_error);
        fail_start(why);
    }
}

// The window's name and its icon, vornquist.pcx, before the window is
// shown; a missing or unusable icon leaves the window without one.
static void name_the_window()
{
    display_name_window();
    char why[256];
    if (!check_pcx_file("vornquist.pcx", 1, 1, true, why, sizeof why))
        return;
    PALETTE pal;
    BITMAP *icon = load_pcx("vornquist.pcx", pal);
    if (icon != nullptr && bitmap_color_depth(icon) == 8)
        display_set_icon(icon, pal);
    if (icon != nullptr)
        destroy_bitmap(icon);
}

void start_library()
{
    char why[256];

    display_prepare_input();
    if (allegro_init() != 0) {
        snprintf(why, sizeof why, "cannot start the graphics library: %s (is DISPLAY set to a running X server?)",
                 allegro_error[0] ? allegro_error : "no system driver");
        fail_start(why);
    }
    name_the_window();
    // allegro_init put handlers of its own on SIGINT and SIGTERM.
    install_signal_handlers();
    on_display_lost(save_destination_and_leave);
    // Allegro's configuration routines, which read the settings file, work
    // once the library is started.
    read_settings_file();
    apply_option_defaults();
}

int run_window_dialogue()
{
    char why[256];
    if (install_keyboard() != 0)
        fail_start("cannot start the keyboard service");
    // A key ends the dialogue's sleep between looks at the key buffer.
    wake_on_keys();
    // A key held at the introduction does not answer the menu too.
    take_held_keys_once(true);
    int scale = launch_options.scale == OPTION_UNSET ? 0 : launch_options.scale;
    if (!open_text_screen(scale, launch_options.fullscreen == 1, why, sizeof why))
        fail_start(why);

    text_print(INTRO_TEXT);
    if (text_prompt_key() < 0)
        exit(0);
    text_clear();
    text_print(SOUND_MENU_TEXT);
    int menu_key = text_prompt_key();
    if (menu_key < 0)
        exit(0);
    // Keys typed after the menu key are not the panel's, as keys typed at
    // the terminal never were.
    empty_key_buffer();
    take_held_keys_once(false);
    return menu_key;
}

int choose_sound(bool no_console_input)
{
    if (launch_options.sound != OPTION_UNSET)
        return '0' + launch_options.sound;
    if (no_console_input)
        return run_window_dialogue();
    return run_console_dialogue();
}

void start_up(int menu_key)
{
    char why[256];

    set_cue_volume(launch_options.volume);
    // No timer service: the tick is kept by the main loop's waits, and
    // nothing else needs one (the keyboard installs it itself where its
    // driver repeats keys by timer).
    if (install_keyboard() != 0)
        fail_start("cannot start the keyboard service");
    wake_on_keys();
    start_sound(menu_key);

    load_cue_samples();

    int scale = launch_options.scale == OPTION_UNSET ? 0 : launch_options.scale;
    if (!open_panel_window(scale, launch_options.fullscreen == 1, why, sizeof why))
        fail_start(why);
    back_buffer = create_bitmap(PANEL_W, PANEL_H);
    if (back_buffer == nullptr)
        fail_start("cannot create the 320x200 back buffer: out of memory");

    load_time_panel();
    check_panel_picture();

    load_sprite_objects();
    place_month_sprites();

    reset_frame_state();
    start_half_second_tick();

    digit_count = 0;
    PanelTime reading = read_clock();
    set_slot_time(SLOT_DESTINATION, reading);
    if (load_last_departed() == 0)
        set_slot_time(SLOT_LAST_DEPARTED, reading);
    destination_set.store(true);

    pause_for_ms(500);
}
