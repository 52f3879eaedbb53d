#include "platform/i_pacing.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/i_signal.h"

static const int64_t FRAME_NS = 1000000000LL / FRAMES_PER_SECOND;

static int64_t next_due_ns = 0;

static int64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void start_frame_pacing()
{
    next_due_ns = monotonic_ns();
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
    struct timespec due;
    due.tv_sec = (time_t)(next_due_ns / 1000000000LL);
    due.tv_nsec = (long)(next_due_ns % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        if (quit_requested())
            return;
    }
}
