// The Linux sound device (platform/linux/i_sound.cpp), which the loop's
// waits feed from Allegro's mixer.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "loop/pacing.h"
#include "platform/linux/sound_device.h"
#include "sound/cues.h"
#include "fixture.h"

// The sound device: cues sound as long after they start whether the
// device was at rest or busy, and it rests cleanly once they are over.
class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        copy_all_assets();
        load_cue_samples();
        stop_all_voices();
        // At rest to begin with.
        ASSERT_TRUE(wait_until([] {
            pause_for_ms(5);
            return !sound_device_state().playing;
        }, 3000));
    }
};

static const int64_t TARGET_MS = 70;

TEST_F(SoundDevice, ACueAtRestIsGivenTheLeadABusyDeviceHolds)
{
    play_cue(cue_digit[1]);
    SoundDeviceState woken = sound_device_state();
    ASSERT_TRUE(woken.playing);
    // Silence to the lead, and the first chunks of the cue.
    EXPECT_GE(woken.queued_ns, (TARGET_MS - 6) * 1000000LL);
    EXPECT_LE(woken.queued_ns, (TARGET_MS + 6) * 1000000LL);
    // Busy, the device holds as much while the cue plays.
    for (int i = 0; i < 10; i++) {
        pause_for_ms(7);
        SoundDeviceState busy = sound_device_state();
        if (!busy.playing)
            break;
        EXPECT_GE(busy.queued_ns, (TARGET_MS - 12) * 1000000LL) << "at " << 7 * (i + 1) << " ms";
        EXPECT_LE(busy.queued_ns, (TARGET_MS + 6) * 1000000LL) << "at " << 7 * (i + 1) << " ms";
    }
}

TEST_F(SoundDevice, ABeepAtRestIsMixedInTwoBlocksAndTheDeviceRestsWithoutRunningDry)
{
    SoundDeviceState before = sound_device_state();
    play_cue(cue_beep);
    SoundDeviceState woken = sound_device_state();
    ASSERT_TRUE(woken.playing);
    // The lead and the beep's first block (5 chunks, 29 ms): a key pressed
    // now waits behind no more than that.
    EXPECT_GE(woken.queued_ns, (TARGET_MS + 20) * 1000000LL);
    EXPECT_LE(woken.queued_ns, (TARGET_MS + 30) * 1000000LL);
    EXPECT_EQ(voices_playing(cue_beep), 1) << "the beep was mixed whole at once";
    uint64_t writes = woken.writes;
    ASSERT_TRUE(wait_until([] {
        pause_for_ms(5);
        return !sound_device_state().playing;
    }, 1000));
    // Its second block, with the silence after it, in one more write.
    SoundDeviceState rested = sound_device_state();
    EXPECT_EQ(voices_playing(cue_beep), 0);
    EXPECT_EQ(rested.writes, writes + 1);
    EXPECT_EQ(rested.underruns, before.underruns);
    EXPECT_EQ(rested.pauses, before.pauses + 1);
}

// What a beep costs the loop at rest, once a second all day: besides the
// tick that starts it, its second block and the rest. Counted as the times
// the waiting thread slept, which a late wake-up can only make fewer.
TEST_F(SoundDevice, ABeepAtRestWakesTheWaitsOnlyForItsSecondBlockAndToRest)
{
    long me = (long)syscall(SYS_gettid);
    SoundDeviceState before = sound_device_state();
    play_cue(cue_beep);
    long sleeps = thread_sleeps(me);
    pause_for_ms(400);
    sleeps = thread_sleeps(me) - sleeps;
    // Two wake-ups, and the sleep to the end of the pause.
    EXPECT_LE(sleeps, 3) << "the loop woke " << sleeps - 1 << " times for one beep";
    // At rest some 115 ms after the beep started; a thread held up for
    // longer than the pause rests it later.
    ASSERT_TRUE(wait_until([] {
        pause_for_ms(5);
        return !sound_device_state().playing;
    }, 3000)) << "the device never rested";
    EXPECT_EQ(sound_device_state().pauses, before.pauses + 1);
}

TEST_F(SoundDevice, ACueStartedAnotherThreadIsMixedAtOnceToo)
{
    std::thread other([] { play_cue(cue_digit[2]); });
    other.join();
    EXPECT_TRUE(sound_device_state().playing);
    EXPECT_EQ(cues_started(cue_digit[2]), 1);
}
