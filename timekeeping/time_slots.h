// The four time slots and the clock that feeds them.
#pragma once

#include <cstdint>

// One date and time to the minute, in 24-hour form with the full year.
struct PanelTime {
    uint8_t month;   // 1 to 12
    uint8_t day;     // 1 to 31
    uint16_t year;   // full year, 0 to 9999
    uint8_t hour;    // 0 to 23
    uint8_t minute;  // 0 to 59
};

enum {
    SLOT_DESTINATION = 0,    // row 0
    SLOT_PRESENT = 1,        // row 1
    SLOT_LAST_DEPARTED = 2,  // row 2
    SLOT_ENTRY = 3,          // the digits being typed, never shown
    SLOT_COUNT = 4
};

// The slots are kept field-wise: one array per field, indexed by slot.
struct TimeSlots {
    uint8_t month[SLOT_COUNT];
    uint8_t day[SLOT_COUNT];
    uint16_t year[SLOT_COUNT];
    uint8_t hour[SLOT_COUNT];
    uint8_t minute[SLOT_COUNT];
};

// The values the slots hold before start-up fills them.
extern const TimeSlots FIRST_TIME_SLOTS;

PanelTime slot_time(const TimeSlots &slots, int slot);
void set_slot_time(TimeSlots *slots, int slot, PanelTime t);
void copy_slot(TimeSlots *slots, int from, int to);

// One reading of the local date and time.
PanelTime read_clock();

// SLOT_PRESENT takes the clock of this frame.
void sample_present_time(TimeSlots *slots);

// Milliseconds until the minute that read_clock gives next changes (1 to
// 60,000), a little after it rather than before. A clock source of one's
// own has no seconds and changes only when its owner sets it, so for it the
// wait is the longest one.
int ms_to_next_clock_minute();

// Milliseconds until the system's local time begins its next minute (1 to
// 60,000), a little after it rather than before.
int ms_to_next_local_minute();

// Where read_clock gets its reading; tests put a clock of their own here.
// Null restores the system's local time.
typedef PanelTime (*ClockSource)();
void set_clock_source(ClockSource source);
