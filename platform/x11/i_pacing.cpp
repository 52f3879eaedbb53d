#include "platform/i_pacing.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/shared/deadline.h"
#include "platform/shared/frame_schedule.h"
#include "platform/x11/i_loop_io.h"

const int quiet_frames_before_sleep = 1;

// The wake-up pipe: wake_frame_loop writes a byte, the sleep polls for it.
// A pipe is what a signal handler may write to.
static std::atomic<int> wake_read_fd(-1);
static std::atomic<int> wake_write_fd(-1);
// A new deadline pokes this pipe, so a wait under way takes it.
static int poke_read_fd = -1;
static int poke_write_fd = -1;

int64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void open_pipes()
{
    if (wake_read_fd.load() >= 0)
        return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        poke_read_fd = fds[0];
        poke_write_fd = fds[1];
    }
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;  // then the sleep is a plain timed one
    wake_write_fd.store(fds[1]);
    wake_read_fd.store(fds[0]);
}

static void drain(int fd)
{
    char drained[64];
    while (fd >= 0 && read(fd, drained, sizeof drained) > 0) {
    }
}

void start_frame_pacing()
{
    open_pipes();
    restart_frame_schedule(monotonic_ns());
}

void keep_deadline(void (*run)(int64_t now_ns), int64_t due_ns)
{
    open_pipes();
    set_deadline(run, due_ns);
    if (poke_write_fd >= 0) {
        ssize_t ignored = write(poke_write_fd, "", 1);
        (void)ignored;
    }
}

// Waits until `until_ns`, keeping the deadline, feeding the sound device
// whenever it is due and handing X input to Allegro's handler as it comes
// (once the loop has taken it over). With `wake_fd` (not -1), returns
// early, true, once that is readable.
static bool wait_until(int64_t until_ns, int wake_fd)
{
    struct pollfd p[3];
    for (;;) {
        int64_t now = monotonic_ns();
        keep_the_deadline(now);
        feed_sound_device();
        bool x = x_input_taken_over();
        // Events Xlib read already leave the connection quiet.
        if (x && x_input_queued())
            handle_x_input();
        now = monotonic_ns();
        if (now >= until_ns)
            return false;
        int64_t next = until_ns;
        int64_t d = deadline_due_ns();
        if (d < next)
            next = d;
        int64_t s = sound_device_due_ns();
        if (s < next)
            next = s;
        int64_t left = next - now;
        if (left < 0)
            left = 0;
        int n = 0;
        p[n].fd = poke_read_fd;
        p[n++].events = POLLIN;
        int x_at = -1, wake_at = -1;
        if (x && x_input_fd() >= 0) {
            x_at = n;
            p[n].fd = x_input_fd();
            p[n++].events = POLLIN;
        }
        if (wake_fd >= 0) {
            wake_at = n;
            p[n].fd = wake_fd;
            p[n++].events = POLLIN;
        }
        for (int i = 0; i < n; i++)
            p[i].revents = 0;
        struct timespec timeout;
        timeout.tv_sec = (time_t)(left / 1000000000LL);
        timeout.tv_nsec = (long)(left % 1000000000LL);
        int ready = ppoll(p, (nfds_t)n, &timeout, nullptr);
        if (ready < 0 && errno != EINTR) {
            // Cannot wait: the time is slept instead.
            struct timespec t = timeout;
            clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
            continue;
        }
        if (ready <= 0)
            continue;
        if (p[0].revents != 0)
            drain(poke_read_fd);
        if (wake_at >= 0 && p[wake_at].revents != 0)
            return true;
        if (x_at >= 0 && p[x_at].revents != 0)
            handle_x_input();
    }
}

void wait_for_next_frame()
{
    int64_t now = monotonic_ns();
    int64_t due = now;
    if (!next_frame_due(now, &due)) {
        // Late (a slow capture): the frame runs now and the schedule
        // starts again from here.
        keep_the_deadline(now);
        feed_sound_device();
        return;
    }
    // A wait for what is left, not to an absolute deadline: some
    // environments (libfaketime, for one) refuse those on the monotonic
    // clock, and a sleep that fails at once would run the loop unpaced.
    wait_until(due, -1);
}

void sleep_until_woken(int max_ms)
{
    int fd = wake_read_fd.load();
    if (fd < 0) {
        // No pipe to be woken through: frames at the paced rate instead.
        wait_for_next_frame();
        return;
    }
    wait_until(monotonic_ns() + (int64_t)max_ms * 1000000LL, fd);
    drain(fd);
    restart_frame_schedule(monotonic_ns());
}

void pause_for_ms(int ms)
{
    open_pipes();
    wait_until(monotonic_ns() + (int64_t)ms * 1000000LL, -1);
}

void take_over_input()
{
    take_over_x_input();
}

void give_back_input()
{
    give_back_x_input();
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
