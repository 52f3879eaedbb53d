#include "platform/i_pacing.h"

#include <atomic>
#include <windows.h>
#include <mmsystem.h>

#include "platform/shared/deadline.h"
#include "platform/shared/frame_schedule.h"
#include "platform/i_signal.h"


const int quiet_frames_before_sleep = 2;


// The wake-up: wake_frame_loop sets the event, the sleep waits for it. An
// auto-reset event, so one wait takes every wake-up given since the last.
static std::atomic<HANDLE> wake_event(nullptr);
static int64_t counter_hz = 0;

int64_t monotonic_ns()
{
    if (counter_hz == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        counter_hz = f.QuadPart;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    int64_t s = now.QuadPart / counter_hz;
    int64_t rest = now.QuadPart % counter_hz;
    return s * 1000000000LL + rest * 1000000000LL / counter_hz;
}

void start_frame_pacing()
{
    if (wake_event.load() == nullptr)
        wake_event.store(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // Waits to the millisecond, not to the 15.6 ms of Windows' default tick:
    // a frame lasts 14.3 ms.
    timeBeginPeriod(1);
    restart_frame_schedule(monotonic_ns());
}

void keep_deadline(void (*run)(int64_t now_ns), int64_t due_ns)
{
    set_deadline(run, due_ns);
    // A wait under way takes the new deadline at once.
    HANDLE e = wake_event.load();
    if (e != nullptr)
        SetEvent(e);
}

// Milliseconds to wait from `now`, at most until `until` and the deadline,
// rounded up.
static DWORD ms_until(int64_t until, int64_t now)
{
    int64_t d = deadline_due_ns();
    if (d < until)
        until = d;
    int64_t left = until - now;
    return left <= 0 ? 0 : (DWORD)((left + 999999) / 1000000);
}

// Sleeps for what is left of `until`, keeping the deadline, unless the loop
// is asked to end; with an event `e`, until it is set as well (then true).
static bool sleep_until(int64_t until, HANDLE e)
{
    for (;;) {
        int64_t now = monotonic_ns();
        keep_the_deadline(now);
        now = monotonic_ns();
        if (now >= until || quit_requested())
            return false;
        DWORD ms = ms_until(until, now);
        if (e == nullptr)
            Sleep(ms);
        else if (WaitForSingleObject(e, ms) == WAIT_OBJECT_0)
            return true;
    }
}

void wait_for_next_frame()
{
    int64_t now = monotonic_ns();
    int64_t due = now;
    // Late (a commit's rest, a slow capture): the frame runs now and the
    // schedule starts again from here.
    if (next_frame_due(now, &due))
        sleep_until(due, nullptr);
}

void sleep_until_woken(int max_ms)
{
    HANDLE e = wake_event.load();
    if (e == nullptr) {
        // No event to be woken through: frames at the paced rate instead.
        wait_for_next_frame();
        return;
    }
    int64_t until = monotonic_ns() + (int64_t)(max_ms < 0 ? 0 : max_ms) * 1000000LL;
    // The deadline's function wakes the loop itself (the tick does) when it
    // has something to show. A new deadline sets the event as well, which
    // at worst runs one frame more.
    sleep_until(until, e);
    restart_frame_schedule(monotonic_ns());
}

void pause_for_ms(int ms)
{
    sleep_until(monotonic_ns() + (int64_t)ms * 1000000LL, nullptr);
}

// Allegro's Windows threads wait on events: there is nothing to take over.
void take_over_input()
{
}

void give_back_input()
{
}

void wake_frame_loop()
{
    HANDLE e = wake_event.load();
    if (e != nullptr)
        SetEvent(e);
}
