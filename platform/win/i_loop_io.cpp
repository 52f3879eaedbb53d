// What the main loop's waits wait on on Windows: the clock and one event,
// which wake_frame_loop sets. Input and sound are Allegro's own threads'
// work (DirectInput, DirectSound), which wait on events of their own; the
// waits run the portable step they are given (the tick's deadline).
#include "platform/i_loop_io.h"

#include <atomic>
#include <windows.h>
#include <mmsystem.h>

#include "platform/i_clock.h"
#include "platform/win/fine_waits.h"

// An auto-reset event, so one wait takes every wake-up given since the
// last. A new deadline sets it as well, which at worst runs one frame more.
static std::atomic<HANDLE> wake_event(nullptr);

void open_loop_wait()
{
    if (wake_event.load() == nullptr)
        wake_event.store(CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

bool loop_wait_wakeable()
{
    return wake_event.load() != nullptr;
}

void poke_loop_wait()
{
    wake_frame_loop();
}

void wake_frame_loop()
{
    HANDLE e = wake_event.load();
    if (e != nullptr)
        SetEvent(e);
}

// Milliseconds to wait from `now`, at most until `until` and the step's
// next due time, rounded up.
static DWORD ms_until(int64_t until, int64_t now, LoopStep step)
{
    int64_t d = step.due_ns();
    if (d < until)
        until = d;
    int64_t left = until - now;
    return left <= 0 ? 0 : (DWORD)((left + 999999) / 1000000);
}

// Input and sound are Allegro's threads' work here.
void loop_system_work()
{
}

int64_t loop_system_work_due_ns()
{
    return INT64_MAX;
}

bool loop_wait(int64_t until_ns, bool wakeable, LoopStep step)
{
    HANDLE e = wakeable ? wake_event.load() : nullptr;
    for (;;) {
        int64_t now = monotonic_ns();
        step.run(now);
        now = monotonic_ns();
        if (now >= until_ns)
            return false;
        DWORD ms = ms_until(until_ns, now, step);
        if (e == nullptr)
            Sleep(ms);
        else if (WaitForSingleObject(e, ms) == WAIT_OBJECT_0)
            return true;
    }
}

void begin_fine_waits()
{
    timeBeginPeriod(1);
}

void end_fine_waits()
{
    timeEndPeriod(1);
}
