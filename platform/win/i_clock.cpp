// The monotonic clock on Windows: the performance counter.
#include "platform/i_clock.h"

#include <windows.h>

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
