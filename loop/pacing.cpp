// The frame schedule and the loop's waits, the same on every system, on
// the one wait that each system provides (platform/i_loop_io.h).
#include "loop/pacing.h"

#include "loop/deadline.h"
#include "loop/frame_schedule.h"
#include "platform/i_clock.h"
#include "platform/i_loop_io.h"

// What every wait runs between frames: the deadline (the tick's).
static const LoopStep LOOP_STEP = {keep_the_deadline, deadline_due_ns};

void start_frame_pacing()
{
    open_loop_wait();
    restart_frame_schedule(monotonic_ns());
}

void keep_deadline(void (*run)(int64_t now_ns), int64_t due_ns)
{
    open_loop_wait();
    set_deadline(run, due_ns);
    poke_loop_wait();
}

void wait_for_next_frame()
{
    int64_t now = monotonic_ns();
    int64_t due = now;
    // Late (a commit's rest, a slow capture): the frame runs now and the
    // schedule starts again from here, once what is due is done.
    if (!next_frame_due(now, &due))
        due = now;
    // A wait for what is left, not to an absolute deadline: some
    // environments (libfaketime, for one) refuse those on the monotonic
    // clock, and a sleep that fails at once would run the loop unpaced.
    loop_wait(due, false, LOOP_STEP);
}

void sleep_until_woken(int max_ms)
{
    open_loop_wait();
    if (!loop_wait_wakeable()) {
        // Nothing to be woken through: frames at the paced rate instead.
        wait_for_next_frame();
        return;
    }
    // The deadline's function wakes the loop itself (the tick does) when it
    // has something to show.
    loop_wait(monotonic_ns() + (int64_t)(max_ms < 0 ? 0 : max_ms) * 1000000LL, true, LOOP_STEP);
    restart_frame_schedule(monotonic_ns());
}

void pause_for_ms(int ms)
{
    open_loop_wait();
    loop_wait(monotonic_ns() + (int64_t)(ms < 0 ? 0 : ms) * 1000000LL, false, LOOP_STEP);
}
