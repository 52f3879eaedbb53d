// The Windows side of the pacing: the frame loop's waits to the
// millisecond (platform/win/i_loop_io). The schedule and the waits
// themselves are loop/pacing.
#include "platform/i_pacing.h"

#include "platform/win/fine_waits.h"

// Allegro's input thread wakes the loop a moment before it fills the key
// buffer: the second quiet frame looks again.
const int quiet_frames_before_sleep = 2;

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
