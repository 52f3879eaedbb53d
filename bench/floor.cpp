// The floors: programs that open the window the program opens, in the same
// way and at the same scale (the program's own window code), with the same
// Allegro services, and do no panel work. bench/run compares the program's
// idle cost with theirs.
//
//   bench_floor [--scale N] [--idle [--beep FILE]]
//
// Without --idle: one unchanged 320x200 picture presented 70 times a second
// until ESC or SIGTERM, what any program paced like the frame loop costs.
// With --idle: the timer with one 500 ms interrupt, and a picture that
// changes (a few pixels, as the colon does) presented once per interrupt;
// nothing in between, with Allegro's threads running as they do by
// themselves. What a panel that only redraws its colon would cost. With
// --beep, every second interrupt also plays the sample from the interrupt,
// through Allegro's own ALSA driver: Allegro's own way of being this clock.

#include <allegro.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "loop/pacing.h"
#include "platform/i_loop_io.h"
#include "video/window.h"

static volatile sig_atomic_t stop_requested = 0;

// The idle floor sleeps on a pipe of its own, not through the frame loop's
// waits, which run X input themselves and stop Allegro's background
// thread: the floor is what Allegro's services cost when they run as they
// do by themselves.
static int wake_fds[2] = {-1, -1};

static void wake()
{
    wake_frame_loop();
    if (wake_fds[1] >= 0) {
        ssize_t ignored = write(wake_fds[1], "", 1);
        (void)ignored;
    }
}

static void on_term(int)
{
    stop_requested = 1;
    wake();
}

static volatile int interrupts = 0;
static SAMPLE *beep = nullptr;

static void on_interrupt()
{
    interrupts = interrupts + 1;
    if (beep != nullptr && interrupts % 2 == 0)
        play_sample(beep, 255, 128, 1000, 0);
    wake();
}
END_OF_FUNCTION(on_interrupt)

static void sleep_on_pipe()
{
    struct pollfd p;
    p.fd = wake_fds[0];
    p.events = POLLIN;
    poll(&p, 1, 60000);
    char drained[64];
    while (read(wake_fds[0], drained, sizeof drained) > 0) {
    }
}

int main(int argc, char **argv)
{
    int scale = 1;
    bool idle = false;
    const char *beep_file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scale = atoi(argv[++i]);
        else if (strcmp(argv[i], "--idle") == 0)
            idle = true;
        else if (strcmp(argv[i], "--beep") == 0 && i + 1 < argc)
            beep_file = argv[++i];
        else {
            fprintf(stderr, "usage: bench_floor [--scale N] [--idle [--beep FILE]]\n");
            return 2;
        }
    }
    if (allegro_init() != 0) {
        fprintf(stderr, "bench_floor: cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    install_timer();
    install_keyboard();
    install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    if (beep_file != nullptr && (beep = load_wav(beep_file)) == nullptr) {
        fprintf(stderr, "bench_floor: cannot load %s\n", beep_file);
        return 1;
    }

    char why[256];
    if (!open_panel_window(scale, false, why, sizeof why)) {
        fprintf(stderr, "bench_floor: %s\n", why);
        return 1;
    }
    set_window_title(idle ? "Vornquist idle floor" : "Vornquist floor");

    // allegro_init put its own handler on SIGTERM; ours only asks the loop
    // to end, so the window is closed the ordinary way.
    struct sigaction sa = {};
    sa.sa_handler = on_term;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);

    BITMAP *picture = create_bitmap(PICTURE_W, PICTURE_H);
    for (int y = 0; y < PICTURE_H; y++)
        for (int x = 0; x < PICTURE_W; x++)
            putpixel(picture, x, y, (x / 20 + y / 25 * 16) & 255);

    start_frame_pacing();
    if (idle && pipe2(wake_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        fprintf(stderr, "bench_floor: cannot make a pipe\n");
        return 1;
    }
    if (idle) {
        LOCK_FUNCTION(on_interrupt);
        LOCK_VARIABLE(interrupts);
        LOCK_VARIABLE(beep);
        install_int(on_interrupt, 500);
        int shown = -1;
        while (!stop_requested && !key[KEY_ESC]) {
            if (interrupts != shown) {
                shown = interrupts;
                rectfill(picture, 250, 30, 258, 50, (shown & 1) ? 15 : 0);
                show_picture(picture);
            }
            sleep_on_pipe();
        }
        remove_int(on_interrupt);
    } else {
        while (!stop_requested && !key[KEY_ESC]) {
            show_picture(picture);
            wait_for_next_frame();
        }
    }

    destroy_bitmap(picture);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
