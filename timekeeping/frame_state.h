// What the frame loop changes from one frame to the next, in one value: the
// frame loop owns it and hands it, or the part they need, to the steps that
// read or change it. A reset is one assignment of first_frame_state().
#pragma once

#include <cstdint>

#include "timekeeping/time_slots.h"

struct FrameState {
    TimeSlots slots;       // the four time slots
    int32_t digit_count;   // digits accepted into the current entry, 0 to 12
    int32_t error_hold;    // frames left in the error hold; 0 when none runs
    int32_t wipe;          // pixels revealed by the wipe-in: 0 to 320 in 5s
    bool capture_latch;    // a picture was taken during this press of F1
};

// Before the first frame: the slots as they are before start-up fills
// them, no digits, no hold, the wipe-in still to come, F1 not held.
inline FrameState first_frame_state()
{
    FrameState s;
    s.slots = FIRST_TIME_SLOTS;
    s.digit_count = 0;
    s.error_hold = 0;
    s.wipe = 0;
    s.capture_latch = false;
    return s;
}
