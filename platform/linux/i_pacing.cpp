// The Linux side of the pacing: the frame loop's waits take over the
// display's input (platform/linux/display_side.h). The schedule and the waits
// themselves are loop/pacing.
#include "platform/i_pacing.h"

#include "platform/linux/display_side.h"

const int quiet_frames_before_sleep = 1;

void enter_frame_loop()
{
    display_side().take_over_input();
}

void leave_frame_loop()
{
    display_side().give_back_input();
}
