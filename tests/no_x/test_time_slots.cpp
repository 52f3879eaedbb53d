// The clock's minutes: how long until the next one begins, on the system's
// local time and on a clock source of one's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "shared/fixture.h"
#include "timekeeping/time_slots.h"

static int local_minute(time_t t)
{
    struct tm local;
    localtime_r(&t, &local);
    return local.tm_min;
}

TEST(ClockMinute, TheWaitEndsJustAfterTheNextLocalMinuteBegins)
{
    int checked = 0;
    for (int tries = 0; checked < 3 && tries < 10; tries++) {
        struct timespec before, after;
        clock_gettime(CLOCK_REALTIME, &before);
        int ms = ms_to_next_local_minute();
        clock_gettime(CLOCK_REALTIME, &after);
        if (local_minute(before.tv_sec) != local_minute(after.tv_sec))
            continue;  // a minute began during the call: the wait is from the new one
        ASSERT_GE(ms, 1);
        ASSERT_LE(ms, 60001);
        int64_t at_ms = (int64_t)before.tv_sec * 1000 + before.tv_nsec / 1000000 + ms;
        EXPECT_NE(local_minute((time_t)(at_ms / 1000)), local_minute(before.tv_sec));
        EXPECT_EQ(local_minute((time_t)((at_ms - 20) / 1000)), local_minute(before.tv_sec));
        checked++;
        pause_ms(7);
    }
    EXPECT_EQ(checked, 3);
}

// The tests' clock holds still, so the loop has no minute to wake for and
// counts of its frames do not depend on when a test runs.
TEST(ClockMinute, AClockSourceOfOnesOwnNeverBeginsANewMinute)
{
    EXPECT_EQ(ms_to_next_clock_minute(), 60000);
    set_clock_source(nullptr);
    int ms = ms_to_next_clock_minute();
    set_clock_source([] { return test_clock_reading; });
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, 60001);
}
