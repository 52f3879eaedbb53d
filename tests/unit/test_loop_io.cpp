// What the loop's waits rely on in Allegro (platform/x11/i_loop_io.cpp):
// the program's own sound driver, no timer, Allegro's background thread
// stopped and given back, its X handler run from the loop; and the sound
// device that the waits feed.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <allegro/platform/aintunix.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/i_pacing.h"
#include "platform/x11/i_loop_io.h"
#include "platform/i_sound.h"
#include "sound/cues.h"
#include "support.h"

// What the loop relies on in Allegro, each as a test that fails if Allegro
// behaves otherwise.
static std::atomic<int> bg_rounds(0);
static void count_bg_round(int threaded)
{
    (void)threaded;
    bg_rounds.fetch_add(1);
}

TEST(LoopIo, AllegroTakesTheProgramsOwnDriverFromItsDriverList)
{
    ASSERT_NE(digi_driver, nullptr);
    EXPECT_EQ(digi_driver->id, DIGI_VORNQUIST_ALSA) << "Allegro started " << digi_driver->name;
    EXPECT_TRUE(sound_device_state().open);
    // Its mixer is the one the driver set up: 16-bit stereo chunks.
    EXPECT_EQ(get_mixer_bits(), 16);
    EXPECT_EQ(get_mixer_channels(), 2);
    EXPECT_EQ(get_mixer_buffer_length(), 256);
}

TEST(LoopIo, NoTimerServiceIsStarted)
{
    // Neither the keyboard (X repeats keys itself) nor the sound driver
    // (the mixer ramps volumes itself) starts Allegro's timer.
    EXPECT_FALSE(_timer_installed);
}

TEST(LoopIo, TakenOverAllegrosBackgroundThreadRunsNoRoundAndGoesOnWhenGivenBack)
{
    ASSERT_EQ(_unix_bg_man->register_func(count_bg_round), 0);
    ASSERT_TRUE(wait_until([] { return bg_rounds.load() > 2; }, 1000)) << "the thread runs no rounds";
    ASSERT_TRUE(take_over_x_input());
    pause_ms(30);  // a round under way ends
    int held = bg_rounds.load();
    pause_ms(300);
    EXPECT_EQ(bg_rounds.load(), held) << "a round ran while the loop had the thread stopped";
    give_back_x_input();
    EXPECT_TRUE(wait_until([held] { return bg_rounds.load() > held; }, 500)) << "the thread did not go on";
    _unix_bg_man->unregister_func(count_bg_round);
}

TEST(LoopIo, AKeyIsTakenByAllegrosHandlerRunFromTheLoop)
{
    ASSERT_TRUE(take_over_x_input());
    clear_keybuf();
    press_key(XK_5);
    EXPECT_FALSE(keypressed()) << "Allegro's thread took the key while stopped";
    ASSERT_TRUE(wait_until([] {
        handle_x_input();
        return keypressed() != 0;
    }, 2000));
    EXPECT_EQ(readkey() & 0xFF, '5');
    give_back_x_input();
}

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

TEST_F(SoundDevice, ACueStartedAnotherThreadIsMixedAtOnceToo)
{
    std::thread other([] { play_cue(cue_digit[2]); });
    other.join();
    EXPECT_TRUE(sound_device_state().playing);
    EXPECT_EQ(cues_started(cue_digit[2]), 1);
}
