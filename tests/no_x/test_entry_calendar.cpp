// The calendar that the twelve digits are checked against: the leap year,
// and each digit's rules as accept_digit applies them, with no key and no
// cue (no samples are loaded here, so raising the error is silent).
#include <gtest/gtest.h>

#include <cstring>

#include "shared/fixture.h"
#include "shared/digit_rules.h"
#include "timekeeping/entry.h"
#include "timekeeping/time_slots.h"

// The number that `count` digits of the string spell, from `from` on.
static int digits_value(const char *digits, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; i++)
        v = 10 * v + (digits[i] - '0');
    return v;
}

TEST(DigitRules, EachDigitIsCheckedAgainstTheCalendarAsItArrives)
{
    for (const RuleCase &c : RULES) {
        test_frame.slots = FIRST_TIME_SLOTS;
        test_frame.digit_count = 0;
        test_frame.error_hold = 0;
        int error_at = 0;
        for (int i = 0; c.digits[i] != '\0' && error_at == 0; i++) {
            accept_digit(&test_frame, (int8_t)(c.digits[i] - '0'));
            if (test_frame.error_hold != 0)
                error_at = i + 1;
        }
        EXPECT_EQ(error_at, c.error_at) << c.digits;
        // The digit that raised the error is still stored and counted.
        int typed = c.error_at ? c.error_at : (int)strlen(c.digits);
        EXPECT_EQ(test_frame.digit_count, typed) << c.digits;
        if (c.error_at) {
            EXPECT_EQ(test_frame.error_hold, ERROR_HOLD_FRAMES) << c.digits;
        }
        // Twelve digits that pass make the date and time they spell.
        if (c.error_at == 0 && typed == ENTRY_DIGITS) {
            const char *d = c.digits;
            PanelTime want = {(uint8_t)digits_value(d, 0, 2), (uint8_t)digits_value(d, 2, 2),
                              (uint16_t)digits_value(d, 4, 4), (uint8_t)digits_value(d, 8, 2),
                              (uint8_t)digits_value(d, 10, 2)};
            EXPECT_TRUE(same_time(slot_time(test_frame.slots, SLOT_ENTRY), want)) << c.digits;
        }
    }
}

TEST(LeapYear, GregorianRule)
{
    struct {
        uint16_t year;
        bool leap;
    } static const YEARS[] = {
        {0, true}, {4, true}, {100, false}, {400, true}, {1900, false},
        {1996, true}, {1999, false}, {2000, true}, {2100, false}, {9996, true},
    };
    for (const auto &y : YEARS)
        EXPECT_EQ(is_leap_year(y.year), y.leap) << y.year;
}
