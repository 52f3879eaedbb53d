// lasttime: the Destination Time in force when the program last quit, as
// six raw bytes: month, day, year (16-bit, low byte first), hour, minute.
#pragma once

#include "timekeeping/time_slots.h"

enum { LAST_DEPARTED_BYTES = 6 };

// Fills SLOT_LAST_DEPARTED from lasttime. Returns 1 when the file opened
// (whatever it holds), 0 when it did not. Values are taken as they are; a
// file shorter than six bytes changes only the bytes it holds, the rest of
// the slot keeps what it had.
int load_last_departed(TimeSlots *slots);

// Writes SLOT_DESTINATION to lasttime. The bytes go to a temporary file in
// the same directory, which is synced and renamed over lasttime, so the old
// file stays whole until the new one is complete. Failures are silent.
void save_last_departed(const TimeSlots &slots);
