// The cost of one frame, split into composing it and presenting it, and the
// time start-up spends loading the asset files.
//
//   bench_frame ASSETS frames N   composes N frames, presents the same frame
//                                 N times, then N frames that differ by
//                                 turns; under callgrind, compose_frames,
//                                 present_frames and present_changing_frames
//                                 hold the three costs
//   bench_frame ASSETS presents N reads commands on standard input: "same"
//                                 presents the same frame N times, "changing"
//                                 presents two frames by turns N times; each
//                                 answers "done" once the X server has had
//                                 time to take them
//   bench_frame ASSETS load       prints the milliseconds that loading the 24
//                                 asset files takes, as start-up loads them
//
// The X server is the one in DISPLAY. The clock reads a fixed time, so every
// composed frame is the same picture.

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "panel/panel.h"
#include "sound/cues.h"
#include "sprites/sprites.h"
#include "timekeeping/entry.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

// The frame loop's state the benchmark composes frames with.
static FrameState bench_frame = first_frame_state();

static PanelTime fixed_clock()
{
    return PanelTime{7, 4, 2026, 15, 42};
}

static double monotonic_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void open_window()
{
    if (allegro_init() != 0 || install_timer() != 0 || install_keyboard() != 0) {
        fprintf(stderr, "bench_frame: cannot start Allegro: %s\n", allegro_error);
        exit(1);
    }
    set_color_depth(8);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0) != 0) {
        fprintf(stderr, "bench_frame: cannot open the window: %s\n", allegro_error);
        exit(1);
    }
    back_buffer = create_bitmap(PANEL_W, PANEL_H);
}

static void load_panel_and_sprites()
{
    load_time_panel();
    if (panel_picture() == nullptr) {
        fprintf(stderr, "bench_frame: no timepanl.pcx in the assets folder\n");
        exit(1);
    }
    load_sprite_objects();
    place_month_sprites();
}

static void compose_one()
{
    draw_panel_background();
    sample_present_time(&bench_frame.slots);
    draw_time_rows(bench_frame.slots, false);
    entry_step(&bench_frame);
}

__attribute__((noinline)) void compose_frames(int n)
{
    for (int i = 0; i < n; i++)
        compose_one();
}

__attribute__((noinline)) void present_frames(int n)
{
    for (int i = 0; i < n; i++)
        present_frame();
}

// Two frames by turns: the colon lit and the colon dark.
__attribute__((noinline)) void present_changing_frames(int n, BITMAP *a, BITMAP *b)
{
    for (int i = 0; i < n; i++) {
        back_buffer = (i & 1) ? b : a;
        present_frame();
    }
    back_buffer = a;
}

// The same frame with the colon dark, composed into a bitmap of its own.
static BITMAP *compose_dark_frame()
{
    BITMAP *lit = back_buffer;
    BITMAP *dark = create_bitmap(PANEL_W, PANEL_H);
    back_buffer = dark;
    set_blink_flag(1);
    compose_one();
    set_blink_flag(0);
    back_buffer = lit;
    return dark;
}

static int run_presents(int n)
{
    compose_one();
    BITMAP *lit = back_buffer;
    BITMAP *dark = compose_dark_frame();
    present_frame();
    rest(300);
    printf("ready\n");
    fflush(stdout);

    char line[64];
    while (fgets(line, sizeof line, stdin) != nullptr) {
        if (strncmp(line, "same", 4) == 0)
            present_frames(n);
        else if (strncmp(line, "changing", 8) == 0)
            present_changing_frames(n, lit, dark);
        else
            break;
        // Let the X server finish what the presents sent it.
        rest(300);
        printf("done\n");
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 3 || chdir(argv[1]) != 0) {
        fprintf(stderr, "usage: bench_frame ASSETS frames N | presents N | load\n");
        return 2;
    }
    const char *mode = argv[2];
    int n = argc > 3 ? atoi(argv[3]) : 200;

    open_window();
    set_clock_source(fixed_clock);

    if (strcmp(mode, "load") == 0) {
        double start = monotonic_ms();
        load_cue_samples();
        load_panel_and_sprites();
        printf("load_ms %.3f\n", monotonic_ms() - start);
        return 0;
    }

    load_panel_and_sprites();
    bench_frame.wipe = WIPE_DONE;  // the entry phase
    bench_frame.digit_count = 0;
    bench_frame.error_hold = 0;

    if (strcmp(mode, "presents") == 0)
        return run_presents(n);
    if (strcmp(mode, "frames") == 0) {
        compose_frames(n);
        // The frame goes on the screen once, so that every present counted
        // below offers the picture that is already there.
        present_frame();
        present_frames(n);
        present_changing_frames(n, back_buffer, compose_dark_frame());
        printf("frames %d\n", n);
        return 0;
    }
    fprintf(stderr, "bench_frame: unknown mode %s\n", mode);
    return 2;
}
END_OF_MAIN()
