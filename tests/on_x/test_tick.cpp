// The half-second tick: the blink flag, the beep, the schedule after a stall,
// and the loop's waits keeping it.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "loop/pacing.h"
#include "sound/cues.h"
#include "fixture.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

// Milliseconds as the tick's monotonic nanoseconds.
static int64_t MS(int64_t ms)
{
    return ms * 1000000LL;
}

TEST(HalfSecondTick, FirstTickSetsTheFlagSilentlyAndEverySecondOneBeeps)
{
    copy_asset("sec_beep.wav");
    load_cue_samples();
    ASSERT_NE(cue_beep, nullptr);
    set_blink_flag(0);

    static const uint8_t FLAG_AFTER[] = {1, 0, 1, 0};
    static const int BEEPS_AFTER[] = {0, 1, 0, 1};
    start_half_second_tick();  // fresh, then driven by hand, each on time
    stop_half_second_tick();
    for (int t = 0; t < 4; t++) {
        stop_all_voices();
        half_second_tick_at(next_tick_ns());
        EXPECT_EQ(blink_flag(), FLAG_AFTER[t]) << "tick " << t + 1;
        EXPECT_EQ(cues_started(cue_beep), BEEPS_AFTER[t]) << "tick " << t + 1;
    }
}

TEST(HalfSecondTick, AfterAStallOneBeepSoundsAtOnceAndTheRhythmStartsFromThen)
{
    copy_asset("sec_beep.wav");
    load_cue_samples();
    // Each case: the flag before, how late the tick comes.
    struct Case {
        uint8_t flag;
        int64_t late_ms;
    };
    static const Case CASES[] = {{0, 12000}, {1, 12000}, {0, 250}, {1, 5000}};
    for (const Case &c : CASES) {
        SCOPED_TRACE(testing::Message() << "flag " << (int)c.flag << ", " << c.late_ms << " ms late");
        set_blink_flag(c.flag);
        start_half_second_tick();
        stop_half_second_tick();
        int64_t continued = next_tick_ns() + MS(c.late_ms);
        stop_all_voices();
        half_second_tick_at(continued);
        EXPECT_EQ(blink_flag(), 0) << "the beep's tick runs at the continue";
        EXPECT_EQ(cues_started(cue_beep), 1);
        // Then every half second from the continue: the next beep a second on.
        EXPECT_EQ(next_tick_ns(), continued + MS(500));
        half_second_tick_at(next_tick_ns());
        EXPECT_EQ(blink_flag(), 1);
        half_second_tick_at(next_tick_ns());
        EXPECT_EQ(blink_flag(), 0);
        EXPECT_EQ(cues_started(cue_beep), 2);
        EXPECT_EQ(next_tick_ns(), continued + MS(1500));
    }
}

TEST(HalfSecondTick, ATickALittleLateKeepsTheSchedule)
{
    // A wait may end late on a busy machine, never early.
    set_blink_flag(0);
    start_half_second_tick();
    stop_half_second_tick();
    int64_t due = next_tick_ns();
    half_second_tick_at(due + MS(40));  // a wait that ended late
    EXPECT_EQ(blink_flag(), 1);
    EXPECT_EQ(next_tick_ns(), due + MS(500)) << "the schedule drifted";
}

TEST(HalfSecondTick, TheWaitsKeepTheTickEveryHalfSecond)
{
    set_blink_flag(0);
    start_half_second_tick();
    pause_for_ms(750);  // one tick due at 500 ms
    uint8_t after_one = blink_flag();
    pause_for_ms(500);  // a second at 1000 ms
    uint8_t after_two = blink_flag();
    stop_half_second_tick();
    pause_for_ms(600);  // none after it is stopped
    EXPECT_EQ(after_one, 1);
    EXPECT_EQ(after_two, 0);
    EXPECT_EQ(blink_flag(), 0);
}

// The local time in a zone `east_s` seconds east of UTC, at `t`.
static PanelTime reading_east(time_t t, long east_s)
{
    time_t there = t + east_s;
    struct tm u;
    gmtime_r(&there, &u);
    PanelTime r = {(uint8_t)(u.tm_mon + 1), (uint8_t)u.tm_mday, (uint16_t)(u.tm_year + 1900), (uint8_t)u.tm_hour,
                   (uint8_t)u.tm_min};
    return r;
}

TEST(HalfSecondTick, TheFrameItWakesReadsTheZoneTheSystemHasNow)
{
    // The C library keeps the zone it read first until told to look again;
    // here the zone changes under it through TZ, with no tzset of the
    // test's own after the change.
    const char *had = getenv("TZ");
    std::string before = had ? had : "";
    setenv("TZ", "<+09>-9", 1);
    tzset();
    set_clock_source(nullptr);
    set_blink_flag(0);
    start_half_second_tick();
    stop_half_second_tick();
    setenv("TZ", "<-0330>3:30", 1);
    half_second_tick_at(next_tick_ns());
    PanelTime got = {0, 0, 0, 0, 0};
    PanelTime want = {0, 0, 0, 0, 0};
    for (int tries = 0; tries < 3; tries++) {
        time_t t0 = time(nullptr);
        got = read_clock();
        want = reading_east(t0, -(3 * 3600 + 30 * 60));
        if (same_time(want, reading_east(time(nullptr), -(3 * 3600 + 30 * 60))))
            break;  // no minute began meanwhile
    }
    set_clock_source(test_clock);
    if (had)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_TRUE(same_time(got, want));
}
