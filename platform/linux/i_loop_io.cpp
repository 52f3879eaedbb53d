// The main loop's one wait on Linux, whichever display side runs: it
// sleeps in ppoll on the display's connection (once the frame loop has
// taken its input over), the wake-up pipe and the deadline's pipe, hands
// the display's input to its side (platform/linux/display_side.h), sends
// on what was drawn, and feeds the sound device
// (platform/linux/sound_device.h).
#include "platform/i_loop_io.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/i_clock.h"
#include "platform/linux/display_side.h"
#include "platform/linux/sound_device.h"

// The wake-up pipe: wake_frame_loop writes a byte, a wakeable wait polls
// for it. A pipe is what a signal handler may write to.
static std::atomic<int> wake_read_fd(-1);
static std::atomic<int> wake_write_fd(-1);
// A new deadline pokes this pipe, so a wait under way takes it.
static int poke_read_fd = -1;
static int poke_write_fd = -1;

void open_loop_wait()
{
    if (wake_read_fd.load() >= 0)
        return;
    int fds[2];
    if (poke_read_fd < 0 && pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        poke_read_fd = fds[0];
        poke_write_fd = fds[1];
    }
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return;  // then the sleep is a plain timed one
    wake_write_fd.store(fds[1]);
    wake_read_fd.store(fds[0]);
}

bool loop_wait_wakeable()
{
    return wake_read_fd.load() >= 0;
}

static void drain(int fd)
{
    char drained[64];
    while (fd >= 0 && read(fd, drained, sizeof drained) > 0) {
    }
}

void poke_loop_wait()
{
    if (poke_write_fd >= 0) {
        ssize_t ignored = write(poke_write_fd, "", 1);
        (void)ignored;
    }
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

// The sound device fed whenever it is due, and input the display side has
// read already handled (once the loop has taken it over): input left in a
// library's queue leaves the connection quiet.
void loop_system_work()
{
    feed_sound_device();
    const DisplaySide &d = display_side();
    if (d.input_taken() && d.input_pending())
        d.handle_input();
}

int64_t loop_system_work_due_ns()
{
    int64_t sound = sound_device_due_ns();
    int64_t display = display_side().due_ns();
    return sound < display ? sound : display;
}

// Runs the step, does the system's work each time round and hands the
// display's input to its side as it comes (once the loop has taken it
// over).
bool loop_wait(int64_t until_ns, bool wakeable, LoopStep step)
{
    const DisplaySide &d = display_side();
    d.before_wait();
    int wake_fd = wakeable ? wake_read_fd.load() : -1;
    struct pollfd p[3];
    bool woken = false;
    for (;;) {
        int64_t now = monotonic_ns();
        step.run(now);
        loop_system_work();
        bool x = d.input_taken();
        now = monotonic_ns();
        if (now >= until_ns)
            break;
        int64_t next = until_ns;
        int64_t due = step.due_ns();
        if (due < next)
            next = due;
        int64_t s = loop_system_work_due_ns();
        if (s < next)
            next = s;
        int64_t left = next - now;
        if (left < 0)
            left = 0;
        int n = 0;
        p[n].fd = poke_read_fd;
        p[n++].events = POLLIN;
        int x_at = -1, wake_at = -1;
        int display_fd = x ? d.input_fd() : -1;
        if (display_fd >= 0) {
            x_at = n;
            p[n].fd = display_fd;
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
        if (wake_at >= 0 && p[wake_at].revents != 0) {
            woken = true;
            break;
        }
        if (x_at >= 0 && p[x_at].revents != 0)
            d.handle_input();
    }
    // One wake-up ends one wait, however many were given since the last.
    if (wake_fd >= 0)
        drain(wake_fd);
    return woken;
}
