// The frame loop at rest: while the entry phase has nothing to do it sleeps,
// and whatever can change the panel wakes it within a frame. The loop runs
// on a thread of its own; keys go through the X server.
#include <allegro.h>
#include <gtest/gtest.h>

#include <xalleg.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include "app/frame_loop.h"
#include "panel/panel.h"
#include "platform/i_keys.h"
#include "platform/i_signal.h"
#include "platform/i_video.h"
#include "sound/cues.h"
#include "sprites/sprites.h"
#include "support.h"
#include "timekeeping/entry.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

static void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits (at most timeout_ms) until `done` holds.
template <typename Done>
static bool wait_until(Done done, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited++) {
        if (done())
            return true;
        pause_ms(1);
    }
    return done();
}

// A key pressed and released through the X server, at the panel's window.
static void press_key(KeySym sym)
{
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetInputFocus(d, _xwin.window, RevertToPointerRoot, CurrentTime);
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 20);
    XSync(d, False);
    XCloseDisplay(d);
}

class IdleLoop : public ::testing::Test {
protected:
    std::thread loop;
    std::atomic<bool> loop_ended{false};

    void SetUp() override
    {
        reset_program_state();
        copy_all_assets();
        load_cue_samples();
        load_panel_and_sprites();
        install_signal_handlers();
        wake_on_keys();
        for (int f = 0; f < 64; f++)
            ASSERT_TRUE(frame_step());  // the wipe-in
        stop_all_voices();
    }

    void TearDown() override
    {
        if (loop.joinable()) {
            request_quit();
            loop.join();
        }
    }

    // Starts the loop and returns once it has gone to sleep: no frame for
    // half a second. Returns the frames run until then.
    uint32_t start_loop_and_let_it_sleep()
    {
        loop = std::thread([this] {
            run_frame_loop();
            loop_ended.store(true);
        });
        uint32_t before;
        do {
            before = frames_run.load();
            pause_ms(500);
        } while (frames_run.load() != before && !loop_ended.load());
        return before;
    }
};

TEST_F(IdleLoop, AKeyAfterALongIdleIsTakenWithinAFrame)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    pause_ms(1000);
    ASSERT_EQ(frames_run.load(), asleep) << "the idle loop kept running frames";

    press_key(XK_1);
    // The digit's cue starts in the frame that takes the key: the frame the
    // key wakes, or the one after it, since Allegro wakes the loop a moment
    // before the key reaches its buffer. Frames count when they end.
    ASSERT_TRUE(wait_until([] { return voices_playing(cue_digit[1]) > 0; }, 2000));
    EXPECT_LE(frames_run.load() - asleep, 2u) << "the key waited for later frames";

    request_quit();
    loop.join();
    EXPECT_EQ(digit_count, 1);
}

TEST_F(IdleLoop, TheTickWakesTheLoopToDrawTheColonAndNothingElseRunsFrames)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    blink_flag.store(0);
    start_half_second_tick();
    pause_ms(1800);  // three ticks
    stop_half_second_tick();
    pause_ms(100);
    uint32_t woken_frames = frames_run.load() - asleep;
    request_quit();
    loop.join();

    // A frame or two for each tick, not 70 a second.
    EXPECT_GE(woken_frames, 3u);
    EXPECT_LE(woken_frames, 9u);
    // The screen shows the colon as the last tick left it.
    draw_panel_background();
    sample_present_time();
    draw_time_rows(false);
    EXPECT_EQ(pixels_differing(picture_on_screen(), back_buffer), 0);
}

enum QuitWay { QUIT_BY_ESC, QUIT_BY_CLOSE_BUTTON, QUIT_BY_SIGTERM };

class IdleQuit : public IdleLoop, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(IdleQuit, EndsTheLoopWithinAFrame)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    pause_ms(1000);
    switch (GetParam()) {
    case QUIT_BY_ESC:
        press_key(XK_Escape);
        break;
    case QUIT_BY_CLOSE_BUTTON:
        request_quit();  // what the close button's callback does
        break;
    case QUIT_BY_SIGTERM:
        raise(SIGTERM);
        break;
    }
    ASSERT_TRUE(wait_until([this] { return loop_ended.load(); }, 2000)) << "the loop slept on";
    loop.join();
    EXPECT_LE(frames_run.load() - asleep, 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, IdleQuit,
                         ::testing::Values(QUIT_BY_ESC, QUIT_BY_CLOSE_BUTTON, QUIT_BY_SIGTERM));

TEST(ClockMinute, TheWaitEndsJustAfterTheNextMinuteBegins)
{
    for (int i = 0; i < 3; i++) {
        struct timespec before;
        clock_gettime(CLOCK_REALTIME, &before);
        int ms = ms_to_next_clock_minute();
        ASSERT_GE(ms, 1);
        ASSERT_LE(ms, 60001);
        time_t start = before.tv_sec;
        struct tm now, then, almost;
        localtime_r(&start, &now);
        int64_t at_ms = (int64_t)before.tv_sec * 1000 + before.tv_nsec / 1000000 + ms;
        time_t end = (time_t)(at_ms / 1000);
        time_t just_before = (time_t)((at_ms - 20) / 1000);
        localtime_r(&end, &then);
        localtime_r(&just_before, &almost);
        EXPECT_NE(then.tm_min, now.tm_min);
        EXPECT_EQ(almost.tm_min, now.tm_min);
        pause_ms(7);
    }
}
