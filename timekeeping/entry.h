// Destination entry: twelve digits MM DD YYYY HH MM, each checked against
// the calendar as it arrives, committed with ENTER.
#pragma once

#include <cstdint>

#include "timekeeping/frame_state.h"

enum { ENTRY_DIGITS = 12, ERROR_HOLD_FRAMES = 300, COMMIT_REST_MS = 250 };

extern const uint8_t MONTH_HAS_31_DAYS[12];

bool is_leap_year(uint16_t year);

// Each takes the frame's state: the digit count (the next digit's
// position), the error hold, the slots, F1's latch.
void raise_entry_error(FrameState *frame);
void accept_digit(FrameState *frame, int8_t d);
void commit_entry(FrameState *frame);
void entry_step(FrameState *frame);
void error_hold_step(FrameState *frame);
