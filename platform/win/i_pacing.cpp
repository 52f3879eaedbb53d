#include "platform/i_pacing.h"

#include <atomic>
#include <windows.h>
#include <mmsystem.h>

#include "platform/i_signal.h"

static const int64_t FRAME_NS = 1000000000LL / FRAMES_PER_SECOND;

static int64_t next_due_ns = 0;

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
    next_due_ns = monotonic_ns();
}

// Sleeps for what is left of `until`, in whole milliseconds rounded up,
// unless the loop is asked to end.
static void sleep_until(int64_t until)
{
    for (int64_t left = until - monotonic_ns(); left > 0 && !quit_requested(); left = until - monotonic_ns())
        Sleep((DWORD)((left + 999999) / 1000000));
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
    sleep_until(next_due_ns);
}

void sleep_until_woken(int max_ms)
{
    HANDLE e = wake_event.load();
    if (e == nullptr) {
        // No event to be woken through: frames at the paced rate instead.
        wait_for_next_frame();
        return;
    }
    if (!quit_requested())
        WaitForSingleObject(e, max_ms < 0 ? 0 : (DWORD)max_ms);
    next_due_ns = monotonic_ns();
}

// Allegro's Windows port has no background thread that polls: its threads
// wait on events. So resting is sleeping.
void rest_until_woken(int max_ms)
{
    sleep_until_woken(max_ms);
}

void wake_frame_loop()
{
    HANDLE e = wake_event.load();
    if (e != nullptr)
        SetEvent(e);
}
