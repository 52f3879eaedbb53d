// The X connection as the main loop's waits (platform/linux/i_loop_io.cpp)
// see it: once the frame loop has taken the input over, the waits poll the
// connection, hand what it brings to Allegro's own X handler, follow a new
// size of the window (x_window_size.cpp) and send on what was drawn. That was the work of Allegro's background thread, which
// is stopped meanwhile (it wakes a thousand times a second otherwise).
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
#include "platform/x11/x_input.h"
#include "platform/x11/x_window_size.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <atomic>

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

int x_input_fd()
{
    return _xwin.display != nullptr ? ConnectionNumber(_xwin.display) : -1;
}

bool x_input_queued()
{
    if (_xwin.display == nullptr)
        return false;
    XLOCK();
    int queued = XEventsQueued(_xwin.display, QueuedAlready);
    XUNLOCK();
    return queued > 0 || window_size_pending();
}

void handle_x_input()
{
    if (_xwin.display == nullptr)
        return;
    _xwin_handle_input();
    // A new size the window manager gave, in what was read.
    follow_window_size();
    // A window uncovered is redrawn in the handler; nothing else would
    // send that on before the next frame.
    XLOCK();
    XFlush(_xwin.display);
    XUNLOCK();
}

// What was drawn since the last wait goes to the X server before this one:
// while the loop runs X input itself, no round of Allegro's thread sends it.
void send_x_output()
{
    display_before_wait();
    if (x_taken.load() && _xwin.display != nullptr) {
        XLOCK();
        XFlush(_xwin.display);
        XUNLOCK();
    }
}
