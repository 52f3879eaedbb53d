// The X11 side of the pacing: the frame loop's waits taking over X input
// (platform/x11/x_input.h). The schedule and the waits themselves are
// loop/pacing.
#include "platform/i_pacing.h"

#include "platform/x11/x_input.h"

const int quiet_frames_before_sleep = 1;

void enter_frame_loop()
{
    take_over_x_input();
}

void leave_frame_loop()
{
    give_back_x_input();
}
