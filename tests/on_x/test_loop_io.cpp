// What the loop's waits rely on in Allegro (platform/x11/i_loop_io.cpp,
// platform/linux/i_sound.cpp): the program's own sound driver, no timer,
// Allegro's background thread stopped and given back, let go at
// allegro_exit, its X handler run from the loop.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <allegro/platform/aintunix.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "platform/i_sound.h"
#include "platform/linux/sound_device.h"
#include "platform/x11/x_input.h"
#include "sound/cues.h"
#include "fixture.h"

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

// allegro_exit joins the background thread, which it can only do once the
// thread is let go: the exit function the take-over adds does that first.
TEST(LoopIo, AllegroExitLetsGoOfTheThreadTheLoopTookOver)
{
    ASSERT_TRUE(take_over_x_input());
    std::atomic<bool> exited(false);
    std::thread watchdog([&exited] {
        for (int i = 0; i < 500 && !exited.load(); i++)
            pause_ms(10);
        if (!exited.load()) {
            fputs("allegro_exit did not return in 5 s: it waits for the thread the loop holds\n", stderr);
            _exit(1);
        }
    });
    allegro_exit();
    exited.store(true);
    watchdog.join();
    EXPECT_FALSE(x_input_taken_over());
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
