/*
 * Converts a time slot to and from a fixed byte layout, so the destination saved by one run comes
 * back as a later run's last departed time.
 */
#include "timekeeping/last_departed.h"

#include <cstdint>
#include <cstdio>

#include "platform/i_files.h"
#include "timekeeping/time_slots.h"

static const char LAST_DEPARTED_FILE[] = "lasttime";

static void encode(PanelTime t, unsigned char bytes[LAST_DEPARTED_BYTES])
{
    bytes[0] = t.month;
    bytes[1] = t.day;
    bytes[2] = (unsigned char)(t.year & 0xFF);
    bytes[3] = (unsigned char)(t.year >> 8);
    bytes[4] = t.hour;
    bytes[5] = t.minute;
}

static PanelTime decode(const unsigned char bytes[LAST_DEPARTED_BYTES])
{
    PanelTime t;
    t.month = bytes[0];
    t.day = bytes[1];
    // Undoes the split in encode: 1985 is stored as 0xC1, 0x07 and comes back as 0x07C1.
    t.year = (uint16_t)(bytes[2] | (bytes[3] << 8));
    t.hour = bytes[4];
    t.minute = bytes[5];
    return t;
}

int load_last_departed(TimeSlots *slots)
{
    FILE *f = fopen(LAST_DEPARTED_FILE, "rb");
    if (f == nullptr)
        return 0;

    unsigned char bytes[LAST_DEPARTED_BYTES];
    // Filling the buffer from the slot first means that bytes a short read leaves untouched decode
    // to the slot's present values, not to uninitialised memory.
    encode(slot_time(*slots, SLOT_LAST_DEPARTED), bytes);
    size_t got = fread(bytes, 1, sizeof bytes, f);
    (void)got;
    fclose(f);

    set_slot_time(slots, SLOT_LAST_DEPARTED, decode(bytes));
    return 1;
}

void save_last_departed(const TimeSlots &slots)
{
    unsigned char bytes[LAST_DEPARTED_BYTES];
    encode(slot_time(slots, SLOT_DESTINATION), bytes);
    replace_file(LAST_DEPARTED_FILE, bytes, sizeof bytes);
}
