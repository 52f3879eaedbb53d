// Destination entry: twelve digits MM DD YYYY HH MM, each checked against
// the calendar as it arrives, committed with ENTER.
#pragma once

#include <cstdint>

enum { ENTRY_DIGITS = 12, ERROR_HOLD_FRAMES = 300, COMMIT_REST_MS = 250 };

extern const uint8_t MONTH_HAS_31_DAYS[12];

// Frames left in the error hold; 0 when none runs.
extern int32_t error_hold;
// Digits accepted into the current entry, 0 to 12: the next digit's position.
extern int32_t digit_count;

bool is_leap_year(uint16_t year);

void raise_entry_error();
void accept_digit(int8_t d);
void commit_entry();
void entry_step();
void error_hold_step();
