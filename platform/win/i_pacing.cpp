// The Windows side of the pacing: the monotonic clock (the performance
// counter), and the frame loop's waits to the millisecond
// (platform/win/i_loop_io). The schedule and the waits themselves are
// platform/shared/pacing.
#include "platform/i_pacing.h"

#include <windows.h>

#include "platform/win/i_loop_io.h"

// Allegro's input thread wakes the loop a moment before it fills the key
// buffer: the second quiet frame looks again.
const int quiet_frames_before_sleep = 2;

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

// While the frame loop runs its waits end to the millisecond. Allegro's own
// threads wait on events, so input needs nothing here.
void enter_frame_loop()
{
    begin_fine_waits();
}

void leave_frame_loop()
{
    end_fine_waits();
}
