#include "timekeeping/entry.h"

#include <allegro.h>

#include "capture/capture.h"
#include "input/keys.h"
#include "loop/pacing.h"
#include "sound/cues.h"
#include "timekeeping/time_slots.h"

const uint8_t MONTH_HAS_31_DAYS[12] = {1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1};

bool is_leap_year(uint16_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

void raise_entry_error(FrameState *frame)
{
    frame->error_hold = ERROR_HOLD_FRAMES;
    play_cue(cue_error);
}

// A field's tens digit, which may be at most `most`.
static void tens_digit(FrameState *frame, uint8_t *field, int8_t d, int8_t most)
{
    if (d > most)
        raise_entry_error(frame);
    *field = (uint8_t)(10 * d);
}

// A field's units digit, which may be at most `most` when the tens made the
// field `top_tens` (the month's 10, then at most 2; the hour's 20, then at
// most 3).
static void units_digit(FrameState *frame, uint8_t *field, int8_t d, uint8_t top_tens, int8_t most)
{
    if (*field == top_tens && d > most)
        raise_entry_error(frame);
    *field = (uint8_t)(*field + d);
}

// Each test that fails raises the error on its own, so a digit that breaks
// two rules sounds the error cue twice. The field takes the digit either way.
void accept_digit(FrameState *frame, int8_t d)
{
    uint8_t *month = &frame->slots.month[SLOT_ENTRY];
    uint8_t *day = &frame->slots.day[SLOT_ENTRY];
    uint16_t *year = &frame->slots.year[SLOT_ENTRY];
    uint8_t *hour = &frame->slots.hour[SLOT_ENTRY];
    uint8_t *minute = &frame->slots.minute[SLOT_ENTRY];

    switch (frame->digit_count) {
    case 0:  // month tens
        tens_digit(frame, month, d, 1);
        break;
    case 1:  // month units
        if (*month == 0 && d == 0)
            raise_entry_error(frame);
        units_digit(frame, month, d, 10, 2);
        break;
    case 2:  // day tens
        if (*month == 2 && d > 2)
            raise_entry_error(frame);
        tens_digit(frame, day, d, 3);
        break;
    case 3:  // day units
        if (*day == 30 && d > MONTH_HAS_31_DAYS[*month - 1])
            raise_entry_error(frame);
        if (*day == 0 && d == 0)
            raise_entry_error(frame);
        *day = (uint8_t)(*day + d);
        break;
    case 4:  // year thousands
        *year = (uint16_t)(1000 * d);
        break;
    case 5:  // year hundreds
        *year = (uint16_t)(*year + 100 * d);
        break;
    case 6:  // year tens
        *year = (uint16_t)(*year + 10 * d);
        break;
    case 7:  // year units: the year is complete, so 29 February can be judged
        *year = (uint16_t)(*year + d);
        if (*month == 2 && *day == 29 && !is_leap_year(*year))
            raise_entry_error(frame);
        break;
    case 8:  // hour tens
        tens_digit(frame, hour, d, 2);
        break;
    case 9:  // hour units
        units_digit(frame, hour, d, 20, 3);
        break;
    case 10:  // minute tens
        tens_digit(frame, minute, d, 5);
        break;
    case 11:  // minute units
        *minute = (uint8_t)(*minute + d);
        break;
    }
    frame->digit_count++;
}

void commit_entry(FrameState *frame)
{
    empty_key_buffer();
    play_cue(cue_enter);
    // The cue plays on through the pause: the waits feed the sound device.
    pause_for_ms(COMMIT_REST_MS);
    frame->digit_count = 0;
    copy_slot(&frame->slots, SLOT_ENTRY, SLOT_DESTINATION);
}

void entry_step(FrameState *frame)
{
    if (frame->digit_count == ENTRY_DIGITS) {
        if (enter_is_down())
            commit_entry(frame);
        return;
    }

    if (enter_is_down() && frame->digit_count >= 1 && frame->digit_count <= 11)
        raise_entry_error(frame);

    capture_key_step(&frame->capture_latch);

    if (keypressed()) {
        int k = readkey();
        int8_t d = (int8_t)((k & 0xFF) - '0');
        if (d >= 0 && d <= 9) {
            play_cue(cue_digit[d]);
            accept_digit(frame, d);
        }
    }
}

void error_hold_step(FrameState *frame)
{
    frame->error_hold--;
    if (frame->error_hold == 0) {
        set_slot_time(&frame->slots, SLOT_DESTINATION, read_clock());
        empty_key_buffer();
        frame->digit_count = 0;
    }
}
