#include "timekeeping/time_slots.h"

#include <ctime>

#include "platform/i_time_zone.h"

// Before start-up fills them: slots 0 to 2 hold 1 January 0000, 01:00, and
// SLOT_ENTRY zero in every field.
const TimeSlots FIRST_TIME_SLOTS = {
    {1, 1, 1, 0},
    {1, 1, 1, 0},
    {0, 0, 0, 0},
    {1, 1, 1, 0},
    {0, 0, 0, 0},
};

static ClockSource clock_source = nullptr;

PanelTime slot_time(const TimeSlots &slots, int slot)
{
    PanelTime t;
    t.month = slots.month[slot];
    t.day = slots.day[slot];
    t.year = slots.year[slot];
    t.hour = slots.hour[slot];
    t.minute = slots.minute[slot];
    return t;
}

void set_slot_time(TimeSlots *slots, int slot, PanelTime t)
{
    slots->month[slot] = t.month;
    slots->day[slot] = t.day;
    slots->year[slot] = t.year;
    slots->hour[slot] = t.hour;
    slots->minute[slot] = t.minute;
}

void copy_slot(TimeSlots *slots, int from, int to)
{
    set_slot_time(slots, to, slot_time(*slots, from));
}

static PanelTime read_local_time()
{
    // The tick has the zone looked at again twice a second; a system that
    // says the zone changed has it looked at before this reading.
    if (time_zone_change_told())
        reread_time_zone();
    time_t now = time(nullptr);
    struct tm local;
    PanelTime t = {1, 1, 0, 0, 0};
    if (localtime_r(&now, &local) == nullptr)
        return t;
    // Time of day first, then the date, as the reading is described.
    t.hour = (uint8_t)local.tm_hour;
    t.minute = (uint8_t)local.tm_min;
    t.year = (uint16_t)(local.tm_year + 1900);
    t.month = (uint8_t)(local.tm_mon + 1);
    t.day = (uint8_t)local.tm_mday;
    return t;
}

PanelTime read_clock()
{
    if (clock_source != nullptr)
        return clock_source();
    return read_local_time();
}

void sample_present_time(TimeSlots *slots)
{
    set_slot_time(slots, SLOT_PRESENT, read_clock());
}

int ms_to_next_clock_minute()
{
    if (clock_source != nullptr)
        return 60000;
    return ms_to_next_local_minute();
}

int ms_to_next_local_minute()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr)
        return 1000;
    int sec = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second counts as :59
    // The extra millisecond makes up for the nanoseconds cut off by the division, so the wait ends
    // past the boundary: at 59.2509 seconds it is 1000 - 250 + 1 = 751 ms.
    int ms = (60 - sec) * 1000 - (int)(now.tv_nsec / 1000000) + 1;
    return ms < 1 ? 1 : ms;
}

void set_clock_source(ClockSource source)
{
    clock_source = source;
}
