// What the main loop's waits wait on on Windows: the clock and one event,
// which wake_frame_loop sets. Input and sound are Allegro's own threads'
// work (DirectInput, DirectSound), which wait on events of their own; the
// waits keep the tick's deadline.
#include "platform/win/i_loop_io.h"

#include <atomic>
#include <windows.h>
#include <mmsystem.h>

#include "platform/i_pacing.h"
#include "platform/shared/deadline.h"
#include "platform/shared/loop_wait.h"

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

bool loop_wait(int64_t until_ns, bool wakeable)
{
    HANDLE e = wakeable ? wake_event.load() : nullptr;
    for (;;) {
        int64_t now = monotonic_ns();
        keep_the_deadline(now);
        now = monotonic_ns();
        if (now >= until_ns)
            return false;
        DWORD ms = ms_until(until_ns, now);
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
