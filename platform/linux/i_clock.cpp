// The monotonic clock on Linux: CLOCK_MONOTONIC.
#include "platform/i_clock.h"

#include <ctime>

int64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}
