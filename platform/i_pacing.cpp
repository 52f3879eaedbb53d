#include "platform/i_pacing.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/i_signal.h"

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
    // A sleep for what is left, taken again after a signal. Not an absolute
    // deadline: some environments (libfaketime, for one) refuse those on the
    // monotonic clock, and a sleep that fails at once would run the loop
    // unpaced.
    for (int64_t left = next_due_ns - now; left > 0; left = next_due_ns - monotonic_ns()) {
        struct timespec wait;
        wait.tv_sec = (time_t)(left / 1000000000LL);
        wait.tv_nsec = (long)(left % 1000000000LL);
        int failed = clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
        if (failed != EINTR || quit_requested())
            return;
    }
}

void sleep_until_woken(int max_ms)
{
    int fd = wake_read_fd.load();
    if (fd < 0) {
        // No pipe to be woken through: frames at the paced rate instead.
        wait_for_next_frame();
        return;
    }
    struct pollfd p;
    p.fd = fd;
    p.events = POLLIN;
    if (!quit_requested()) {
        int64_t until = monotonic_ns() + (int64_t)max_ms * 1000000LL;
        for (;;) {
            int64_t left_ms = (until - monotonic_ns() + 999999) / 1000000;
            if (left_ms <= 0 || poll(&p, 1, (int)left_ms) != -1 || errno != EINTR || quit_requested())
                break;
        }
        char drained[64];
        while (read(fd, drained, sizeof drained) > 0) {
        }
    }
    next_due_ns = monotonic_ns();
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
