// The twelve digits and their calendar rules, the error hold and the commit,
// driven through Allegro's key buffer and key state one frame at a time.
// The rules on their own, and the leap year, are in tests/no_x/test_entry_calendar.cpp.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture/capture.h"
#include "panel/panel.h"
#include "sound/cues.h"
#include "shared/digit_rules.h"
#include "fixture.h"
#include "timekeeping/entry.h"

// Feeds entry_step and error_hold_step with simulated keys and checks the count, the slots, the
// error hold and the cues they leave in test_frame and the voices. Digits come through Allegro's
// key buffer, while ENTER is read from the key array, which the tests set and clear themselves.
// Digits build up the entry slot; ENTER with all twelve copies it to the destination, and a bad
// digit or an early ENTER starts the hold. Tests that count cues stop all voices first, so that
// only the step under test is counted.
class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        copy_all_assets();
        load_cue_samples();
    }
};

// Types the digits one entry frame each. Returns the 1-based position of the
// digit that raised the error (0: none) and, in errors, how many error cues
// that digit started.
struct Typed {
    int error_at;
    int error_cues;
};

// Typing goes on from whatever count and slots test_frame already holds, so callers reset first
// when they need a fresh entry. It stops at the first error, and the rest of the string is never
// typed. A hold already running on entry would be reported as an error at digit 1.
static Typed type_digits(const char *digits)
{
    Typed result = {0, 0};
    for (int i = 0; digits[i] != '\0'; i++) {
        // Silences the cues of the digits before, so that error_cues belongs to this digit alone.
        stop_all_voices();
        simulate_keypress(digits[i]);
        entry_step(&test_frame);
        if (test_frame.error_hold != 0) {
            result.error_at = i + 1;
            result.error_cues = cues_started(cue_error);
            return result;
        }
    }
    return result;
}

TEST_F(Entry, EachDigitIsCheckedAgainstTheCalendarAsItArrives)
{
    for (const RuleCase &c : RULES) {
        reset_program_state();
        test_frame.wipe = 320;
        Typed t = type_digits(c.digits);
        EXPECT_EQ(t.error_at, c.error_at) << c.digits;
        EXPECT_EQ(t.error_cues, c.error_cues) << c.digits;
        // The digit that raised the error is still stored and counted.
        int typed = c.error_at ? c.error_at : (int)strlen(c.digits);
        EXPECT_EQ(test_frame.digit_count, typed) << c.digits;
        if (c.error_at) {
            EXPECT_EQ(test_frame.error_hold, ERROR_HOLD_FRAMES) << c.digits;
        }
    }
}

TEST_F(Entry, TheFieldTakesTheDigitEvenWhenItIsRejected)
{
    type_digits("13");
    // The 1 is accepted as a first month digit and the 3 makes it 13, which stays in the slot
    // although it raises the error.
    EXPECT_EQ(test_frame.slots.month[SLOT_ENTRY], 13);
    reset_program_state();
    // 1900 is no leap year, being divisible by 100 but not by 400, so 29 February fails once the
    // year is complete.
    type_digits("02291900");
    EXPECT_EQ(test_frame.slots.year[SLOT_ENTRY], 1900);
}

TEST_F(Entry, TwelveDigitsAndEnterCommitTheDestination)
{
    // Differs from the typed time in each field, so the destination shows clearly whether the
    // commit has happened.
    set_slot_time(&test_frame.slots, SLOT_DESTINATION, PanelTime{1, 2, 2003, 4, 5});
    ASSERT_EQ(type_digits("123119992359").error_at, 0);
    EXPECT_EQ(test_frame.digit_count, ENTRY_DIGITS);
    EXPECT_EQ(slot_time(test_frame.slots, SLOT_DESTINATION).year, 2003) << "shown before ENTER";

    simulate_keypress('4');  // waits; the commit throws it away
    entry_step(&test_frame);
    EXPECT_TRUE(keypressed());
    EXPECT_EQ(slot_time(test_frame.slots, SLOT_DESTINATION).year, 2003);

    stop_all_voices();
    key[KEY_ENTER] = 1;
    entry_step(&test_frame);
    key[KEY_ENTER] = 0;
    // The 4 typed during the wait must not become the first digit of the next entry.
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(test_frame.digit_count, 0);
    EXPECT_TRUE(same_time(slot_time(test_frame.slots, SLOT_DESTINATION), PanelTime{12, 31, 1999, 23, 59}));
}

TEST_F(Entry, EitherEnterKeyCommits)
{
    static const int ENTER_KEYS[] = {KEY_ENTER, KEY_ENTER_PAD};
    for (int k : ENTER_KEYS) {
        reset_program_state();
        type_digits("070419761230");
        key[k] = 1;
        entry_step(&test_frame);
        key[k] = 0;
        EXPECT_EQ(slot_time(test_frame.slots, SLOT_DESTINATION).year, 1976) << "key " << k;
        EXPECT_EQ(test_frame.digit_count, 0);
    }
}

TEST_F(Entry, EnterBeforeTwelveDigitsRaisesTheErrorAndWithNoneDoesNothing)
{
    key[KEY_ENTER] = 1;
    entry_step(&test_frame);
    EXPECT_EQ(test_frame.error_hold, 0) << "ENTER with no digits";

    for (int typed = 1; typed <= 11; typed++) {
        reset_program_state();
        // Each prefix of an entry that is valid as a whole raises no error by itself, so the hold
        // found below comes from ENTER.
        std::string digits = std::string("123119992359").substr(0, (size_t)typed);
        type_digits(digits.c_str());
        // Drops the cues of typing, leaving the one that ENTER starts.
        stop_all_voices();
        key[KEY_ENTER_PAD] = 1;
        entry_step(&test_frame);
        key[KEY_ENTER_PAD] = 0;
        EXPECT_EQ(test_frame.error_hold, ERROR_HOLD_FRAMES) << typed << " digits";
        EXPECT_EQ(cues_started(cue_error), 1) << typed << " digits";
    }
}

TEST_F(Entry, EnterHeldWhenTheTwelfthDigitIsTakenCountsAsEarly)
{
    // ENTER is tested before the frame takes its key, so the frame that takes
    // the twelfth digit still sees eleven.
    type_digits("12311999235");
    key[KEY_ENTER] = 1;
    simulate_keypress('9');
    entry_step(&test_frame);
    EXPECT_EQ(test_frame.error_hold, ERROR_HOLD_FRAMES);
    // The early ENTER does not stop the frame from taking its key: the error is raised and the
    // digit still counts.
    EXPECT_EQ(test_frame.digit_count, 12);
    key[KEY_ENTER] = 0;
}

TEST_F(Entry, EnterDownInTheFirstFrameWithTwelveDigitsCommits)
{
    // The counterpart of the test above: here the twelfth digit was taken in an earlier frame, so
    // ENTER finds the count full.
    type_digits("123119992359");
    key[KEY_ENTER] = 1;
    entry_step(&test_frame);
    key[KEY_ENTER] = 0;
    EXPECT_EQ(test_frame.error_hold, 0);
    EXPECT_EQ(slot_time(test_frame.slots, SLOT_DESTINATION).year, 1999);
}

TEST_F(Entry, EnterHeldAfterTheFirstDigitWithNoKeyTypedRaisesOnce)
{
    type_digits("1");
    key[KEY_ENTER] = 1;
    entry_step(&test_frame);
    ASSERT_EQ(test_frame.error_hold, ERROR_HOLD_FRAMES);
    // The hold keeps entry_step from running, and ends with the count at 0.
    while (test_frame.error_hold != 0)
        error_hold_step(&test_frame);
    EXPECT_EQ(test_frame.digit_count, 0);
    stop_all_voices();
    // With the count back at 0 a held ENTER is ignored; otherwise it would raise a new error after
    // each hold.
    entry_step(&test_frame);  // still held, but no digit typed
    EXPECT_EQ(test_frame.error_hold, 0);
    EXPECT_EQ(cues_started(cue_error), 0);
    key[KEY_ENTER] = 0;
}

TEST_F(Entry, DigitsSoundTheirOwnCueAndOtherKeysAreDroppedSilently)
{
    for (int d = 0; d <= 9; d++) {
        stop_all_voices();
        // Month and day take the first four digits, so the next one is the first of the year.
        // Setting the count again on each pass keeps it there.
        test_frame.digit_count = 4;  // a year digit, which no rule rejects
        simulate_keypress('0' + d);
        entry_step(&test_frame);
        for (int other = 0; other <= 9; other++)
            EXPECT_EQ(cues_started(cue_digit[other]), other == d ? 1 : 0) << d << " " << other;
    }

    // '/' and ':' are the characters just below '0' and just above '9', which catch a range check
    // that is off by one.
    static const int NOT_DIGITS[] = {'a', ' ', '\r', '/', ':', 0};
    test_frame.digit_count = 0;
    for (int k : NOT_DIGITS) {
        stop_all_voices();
        simulate_keypress(k);
        entry_step(&test_frame);
        EXPECT_FALSE(keypressed()) << "a key was left in the buffer";
        EXPECT_EQ(test_frame.digit_count, 0) << k;
        for (int d = 0; d <= 9; d++)
            EXPECT_EQ(cues_started(cue_digit[d]), 0);
    }
}

TEST_F(Entry, OneKeyIsTakenPerFrame)
{
    simulate_keypress('1');
    simulate_keypress('2');
    entry_step(&test_frame);
    EXPECT_EQ(test_frame.digit_count, 1);
    EXPECT_TRUE(keypressed());
    // The second key waits in the buffer for a later frame and is not lost.
    entry_step(&test_frame);
    EXPECT_EQ(test_frame.digit_count, 2);
}

TEST_F(Entry, MissingDigitSampleIsSilentAndTheDigitStillCounts)
{
    cue_digit[7] = nullptr;  // as load_cue_samples leaves it without 7.wav
    test_frame.digit_count = 4;
    simulate_keypress('7');
    entry_step(&test_frame);
    EXPECT_EQ(test_frame.digit_count, 5);
    // The first year digit counts thousands, so 7 alone gives 7000.
    EXPECT_EQ(test_frame.slots.year[SLOT_ENTRY], 7000);
}

TEST_F(Entry, TheHoldEndsWithTheClockAsDestinationAndTheBufferEmpty)
{
    test_clock_reading = PanelTime{2, 3, 2044, 5, 6};
    set_slot_time(&test_frame.slots, SLOT_DESTINATION, PanelTime{12, 31, 1999, 23, 59});
    // No month begins with 4, so a single key is enough to start the hold.
    type_digits("4");
    ASSERT_EQ(test_frame.error_hold, ERROR_HOLD_FRAMES);
    // Runs all steps of the hold but the last. The destination must stay as it was until then, and
    // the keys typed meanwhile stay in the buffer.
    for (int f = 1; f < ERROR_HOLD_FRAMES; f++) {
        simulate_keypress('1');
        error_hold_step(&test_frame);
        ASSERT_EQ(slot_time(test_frame.slots, SLOT_DESTINATION).year, 1999) << "frame " << f;
    }
    EXPECT_TRUE(keypressed());
    // The last step does everything at once: it empties the buffer, sets the count to 0 and puts
    // the clock's time in the destination.
    error_hold_step(&test_frame);
    EXPECT_EQ(test_frame.error_hold, 0);
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(test_frame.digit_count, 0);
    EXPECT_EQ(slot_time(test_frame.slots, SLOT_DESTINATION).year, 2044);
}
