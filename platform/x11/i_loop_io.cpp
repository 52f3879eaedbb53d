// What the main loop's waits look after on the X11 side: they sleep in
// ppoll on the X connection, the wake-up pipe and the deadline's pipe, hand
// the X input to Allegro's own handler once the frame loop has taken it
// over, send on what was drawn, and feed the sound device
// (platform/linux/sound_device.h). Both were the work of Allegro's
// background thread, which the loop stops while it runs (it wakes a
// thousand times a second otherwise).
//
// What this relies on in Allegro 4.4 (4.4.3.1, the release Debian ships),
// beyond its public functions; the tests in tests/on_x/test_loop_io.cpp
// (LoopIo) fail if any of it changes:
//
// - The background manager of <allegro/platform/aintunix.h>,
//   `_unix_bg_man` (its `multi_threaded`, `disable_interrupts` and
//   `enable_interrupts`). Under X11 with pthreads Allegro runs one thread
//   that sleeps 1 ms in select() and
//   for each 10 ms elapsed takes its mutex, waits on a condition variable
//   while interrupts are disabled, and runs its registered functions: the
//   X input handler, and the sound driver of a driver that registers one
//   (ours does not). `disable_interrupts()` takes that mutex, so it returns
//   between rounds, and from then on the thread goes no further than the
//   condition wait of its next round: it does not wake at all. It counts,
//   so Allegro's own uses (registering a function) nest inside ours;
//   `enable_interrupts()` lets it go, which allegro_exit needs, since it
//   joins the thread.
// - `_xwin_handle_input()` (<xalleg.h>): the X handler a round runs. It
//   takes Allegro's X lock, sends what was drawn and reads what the server
//   sent (XSync), and handles at most a batch of the queued events: keys
//   (with the keyboard's low-level callback), the close button, focus and
//   exposure (redrawn from Allegro's copy of the screen). Events left in
//   Xlib's queue do not make the connection readable again, hence
//   x_input_queued. `_xwin.display` is the connection, XLOCK/XUNLOCK the
//   lock.
// - `_add_exit_func(func, desc)` (<allegro/internal/aintern.h>): a
//   function allegro_exit runs before it shuts the system down, here the
//   one that lets the background thread go, which allegro_exit joins.
#include "platform/i_loop_io.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/i_clock.h"
#include "platform/linux/sound_device.h"
#include "platform/x11/x_input.h"

// ---------------------------------------------------------------- X input

static std::atomic<bool> x_taken(false);
static bool exit_hook_added = false;

static void release_for_exit()
{
    give_back_x_input();
}

bool take_over_x_input()
{
    if (x_taken.load())
        return true;
    if (_unix_bg_man == nullptr || !_unix_bg_man->multi_threaded || _xwin.display == nullptr)
        return false;
    if (!exit_hook_added) {
        _add_exit_func(release_for_exit, "release_for_exit");
        exit_hook_added = true;
    }
    _unix_bg_man->disable_interrupts();
    x_taken.store(true);
    // Whatever came while the thread still ran is handled now.
    handle_x_input();
    return true;
}

void give_back_x_input()
{
    if (x_taken.exchange(false))
        _unix_bg_man->enable_interrupts();
}

bool x_input_taken_over()
{
    return x_taken.load();
}

static int x_input_fd()
{
    return _xwin.display != nullptr ? ConnectionNumber(_xwin.display) : -1;
}

static bool x_input_queued()
{
    if (_xwin.display == nullptr)
        return false;
    XLOCK();
    int queued = XEventsQueued(_xwin.display, QueuedAlready);
    XUNLOCK();
    return queued > 0;
}

void handle_x_input()
{
    if (_xwin.display == nullptr)
        return;
    _xwin_handle_input();
    // A window uncovered is redrawn in the handler; nothing else would
    // send that on before the next frame.
    XLOCK();
    XFlush(_xwin.display);
    XUNLOCK();
}

// ------------------------------------------------------------------ waits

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

// What was drawn since the last wait goes to the X server before this one:
// while the loop runs X input itself, no round of Allegro's thread sends it.
static void send_x_output()
{
    display_before_wait();
    if (x_taken.load() && _xwin.display != nullptr) {
        XLOCK();
        XFlush(_xwin.display);
        XUNLOCK();
    }
}

// The sound device fed whenever it is due, and X input Xlib has read
// already handed to Allegro's handler (once the loop has taken it over):
// events left in Xlib's queue leave the connection quiet.
void loop_system_work()
{
    feed_sound_device();
    if (x_taken.load() && x_input_queued())
        handle_x_input();
}

int64_t loop_system_work_due_ns()
{
    return sound_device_due_ns();
}

// Runs the step, does the system's work each time round and hands X input
// to Allegro's handler as it comes (once the loop has taken it over).
bool loop_wait(int64_t until_ns, bool wakeable, LoopStep step)
{
    send_x_output();
    int wake_fd = wakeable ? wake_read_fd.load() : -1;
    struct pollfd p[3];
    bool woken = false;
    for (;;) {
        int64_t now = monotonic_ns();
        step.run(now);
        loop_system_work();
        bool x = x_taken.load();
        now = monotonic_ns();
        if (now >= until_ns)
            break;
        int64_t next = until_ns;
        int64_t d = step.due_ns();
        if (d < next)
            next = d;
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
        if (wake_at >= 0 && p[wake_at].revents != 0) {
            woken = true;
            break;
        }
        if (x_at >= 0 && p[x_at].revents != 0)
            handle_x_input();
    }
    // One wake-up ends one wait, however many were given since the last.
    if (wake_fd >= 0)
        drain(wake_fd);
    return woken;
}
