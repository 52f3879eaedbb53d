#include "platform/i_pacing.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/i_park.h"

static const int64_t FRAME_NS = 1000000000LL / FRAMES_PER_SECOND;

static int64_t next_due_ns = 0;

// The wake-up pipe: wake_frame_loop writes a byte, the sleep polls for it.
// A pipe is what a signal handler may write to.
static std::atomic<int> wake_read_fd(-1);
static std::atomic<int> wake_write_fd(-1);

int64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void open_wake_pipe()
{
    if (wake_read_fd.load() >= 0)
        return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;  // then the sleep is a plain timed one
    wake_write_fd.store(fds[1]);
    wake_read_fd.store(fds[0]);
}

void start_frame_pacing()
{
    open_wake_pipe();
    next_due_ns = monotonic_ns();
}

// When wait_held last let Allegro's background thread run a round.
static int64_t last_round_ns = 0;

// Waits until `until_ns` with Allegro's background thread held, running a
// round of it whenever one is needed: for X input (a key, the close button,
// focus, an uncovered window, a lost connection; the round handles it, and
// a key or the close button then wakes the loop through the pipe), and
// every round's time while a cue is being mixed. With `wake_fd` (not -1),
// returns early, true, once that is readable.
static bool wait_held(int64_t until_ns, int wake_fd)
{
    struct pollfd p[2];
    p[0].fd = x_input_fd();
    p[0].events = POLLIN;
    p[1].fd = wake_fd;
    p[1].events = POLLIN;
    for (;;) {
        // Events Xlib read already leave the connection quiet: a round
        // handles them first.
        if (x_input_queued()) {
            run_background_round(true);
            last_round_ns = monotonic_ns();
        }
        bool mixing = sound_needs_rounds();
        int64_t now = monotonic_ns();
        int64_t left = until_ns - now;
        if (left <= 0)
            return false;
        // While a cue plays, a round every round's time, as the thread
        // runs them by itself: the first one at once.
        int64_t to_round = last_round_ns + BACKGROUND_ROUND_MS * 1000000LL - now;
        int64_t room_in = ns_until_mixing_round();
        if (to_round < room_in)
            to_round = room_in;
        if (mixing && to_round <= 0) {
            run_background_round(false);
            last_round_ns = now;
            continue;
        }
        if (mixing && left > to_round)
            left = to_round;
        struct timespec timeout;
        timeout.tv_sec = (time_t)(left / 1000000000LL);
        timeout.tv_nsec = (long)(left % 1000000000LL);
        p[0].revents = p[1].revents = 0;
        int ready = ppoll(p, 2, &timeout, nullptr);
        if (ready < 0 && errno != EINTR)
            return false;  // cannot wait: the frame runs
        if (p[1].revents != 0)
            return true;
        if (ready > 0 && p[0].revents != 0) {
            run_background_round(true);
            last_round_ns = monotonic_ns();
        }
    }
}

void wait_for_next_frame()
{
    next_due_ns += FRAME_NS;
    int64_t now = monotonic_ns();
    if (next_due_ns <= now) {
        // Late (a commit's rest, a slow capture): the frame runs now and
        // the schedule starts again from here.
        next_due_ns = now;
        return;
    }
    if (background_thread_parked()) {
        wait_held(next_due_ns, -1);
        return;
    }
    // A sleep for what is left, taken again after a signal (whose handler
    // wakes the loop through the pipe; a frame's wait is short enough to
    // finish). Not an absolute deadline: some environments (libfaketime, for
    // one) refuse those on the monotonic clock, and a sleep that fails at
    // once would run the loop unpaced.
    for (int64_t left = next_due_ns - now; left > 0; left = next_due_ns - monotonic_ns()) {
        struct timespec wait;
        wait.tv_sec = (time_t)(left / 1000000000LL);
        wait.tv_nsec = (long)(left % 1000000000LL);
        if (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr) != EINTR)
            return;
    }
}

static void sleep_woken(int max_ms, bool hold_background)
{
    int fd = wake_read_fd.load();
    int64_t until = monotonic_ns() + (int64_t)max_ms * 1000000LL;
    if (fd < 0) {
        // No pipe to be woken through: frames at the paced rate instead.
        wait_for_next_frame();
        return;
    }
    struct pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    // Allegro's background thread is held while the loop rests, and runs
    // single rounds only for what needs one.
    if (hold_background && park_background_thread()) {
        wait_held(until, fd);
    } else {
        for (;;) {
            int64_t left_ms = (until - monotonic_ns() + 999999) / 1000000;
            if (left_ms <= 0 || poll(&p, 1, (int)left_ms) != -1 || errno != EINTR)
                break;
        }
    }
    char drained[64];
    while (read(fd, drained, sizeof drained) > 0) {
    }
    next_due_ns = monotonic_ns();
}

void sleep_until_woken(int max_ms)
{
    sleep_woken(max_ms, false);
}

void rest_until_woken(int max_ms)
{
    sleep_woken(max_ms, true);
}

void wake_frame_loop()
{
    int fd = wake_write_fd.load();
    if (fd >= 0) {
        int saved = errno;  // a signal handler must leave errno as it was
        // A full pipe already holds a wake-up.
        ssize_t ignored = write(fd, "", 1);
        (void)ignored;
        errno = saved;
    }
}
