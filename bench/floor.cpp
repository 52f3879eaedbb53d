// The floor: opens the window the program opens, in the same way, and puts
// one unchanged 320x200 picture on it 70 times a second until ESC or
// SIGTERM. No console dialogue, no panel, no clock. bench/run compares the
// program's idle cost with this one's.

#include <allegro.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>

static volatile sig_atomic_t stop_requested = 0;

static void on_term(int)
{
    stop_requested = 1;
}

static int64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Sleeps until due_ns on the monotonic clock; false when a stop came first.
static bool sleep_until(int64_t due_ns)
{
    struct timespec due;
    due.tv_sec = (time_t)(due_ns / 1000000000LL);
    due.tv_nsec = (long)(due_ns % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        if (stop_requested)
            return false;
    }
    return true;
}

int main()
{
    if (allegro_init() != 0) {
        fprintf(stderr, "bench_floor: cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    install_timer();
    install_keyboard();
    install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);

    set_window_title("Vornquist floor");
    set_color_depth(8);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0) != 0) {
        fprintf(stderr, "bench_floor: cannot open the window: %s\n", allegro_error);
        return 1;
    }

    // allegro_init put its own handler on SIGTERM; ours only asks the loop
    // to end, so the window is closed the ordinary way.
    struct sigaction sa = {};
    sa.sa_handler = on_term;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);

    BITMAP *picture = create_bitmap(320, 200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            putpixel(picture, x, y, (x / 20 + y / 25 * 16) & 255);

    const int64_t frame_ns = 1000000000LL / 70;
    int64_t due = monotonic_ns();
    while (!stop_requested && !key[KEY_ESC]) {
        blit(picture, screen, 0, 0, 0, 0, 320, 200);
        due += frame_ns;
        int64_t now = monotonic_ns();
        if (due <= now)
            due = now;
        else if (!sleep_until(due))
            break;
    }

    destroy_bitmap(picture);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
