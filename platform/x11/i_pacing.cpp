// The X11 side of the pacing: the monotonic clock, and the frame loop's
// waits taking over X input (platform/x11/i_loop_io). The schedule and the
// waits themselves are platform/shared/pacing.
#include "platform/i_pacing.h"

#include <ctime>

#include "platform/x11/i_loop_io.h"

const int quiet_frames_before_sleep = 1;

int64_t monotonic_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void enter_frame_loop()
{
    take_over_x_input();
}

void leave_frame_loop()
{
    give_back_x_input();
}
