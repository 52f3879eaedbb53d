// The frame loop at rest: while the entry phase has nothing to do it sleeps
// in the loop's waits (loop/pacing.cpp, on platform/x11/i_loop_io.cpp and
// platform/x11/i_pacing.cpp), running X input itself
// with Allegro's background thread stopped, and whatever can change the
// panel wakes it within a frame. The loop runs on a thread of its own; keys
// go through the X server.
#include <allegro.h>
#include <gtest/gtest.h>

#include <xalleg.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "app/frame_loop.h"
#include "input/keys.h"
#include "loop/quit_requests.h"
#include "platform/i_loop_io.h"
#include "platform/i_signal.h"
#include "platform/linux/sound_device.h"
#include "platform/x11/x_input.h"
#include "panel/panel.h"
#include "sound/cues.h"
#include "sprites/sprites.h"
#include "fixture.h"
#include "timekeeping/entry.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"
#include "video/window.h"

// The wakes of the threads Allegro started.
static long allegro_threads_wakes()
{
    long wakes = 0;
    for (long tid : allegro_thread_ids())
        wakes += thread_wakes(tid);
    return wakes;
}

static long this_thread_id()
{
    return (long)syscall(SYS_gettid);
}

// A key held down through the X server until done() or timeout_ms, then
// released; whether done() came. A key the frames read as held (ESC) is
// seen only by a frame that runs while it is down, and on a busy machine
// that frame may come later than a short press.
template <typename Done>
static bool hold_key_until(KeySym sym, Done done, int timeout_ms)
{
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return false;
    XSetInputFocus(d, _xwin.window, RevertToPointerRoot, CurrentTime);
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XSync(d, False);
    bool came = wait_until(done, timeout_ms);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
    XCloseDisplay(d);
    return came;
}

class IdleLoop : public ::testing::Test {
protected:
    std::thread loop;
    std::atomic<bool> loop_ended{false};
    std::atomic<long> loop_tid{0};

    void SetUp() override
    {
        reset_program_state();
        copy_all_assets();
        load_cue_samples();
        load_panel_and_sprites();
        install_signal_handlers(quit_to_frame_loop);
        wake_on_keys();
        for (int f = 0; f < 64; f++)
            ASSERT_TRUE(frame_step(&test_frame));  // the wipe-in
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
    // half a second. Returns the frames run until then. A loop that still
    // runs frames after 20 s fails the test.
    uint32_t start_loop_and_let_it_sleep()
    {
        loop = std::thread([this] {
            loop_tid.store(this_thread_id());
            run_frame_loop(&test_frame);
            loop_ended.store(true);
        });
        uint32_t before;
        int looks = 0;
        do {
            before = frames_run();
            pause_ms(500);
        } while (frames_run() != before && !loop_ended.load() && ++looks < 40);
        EXPECT_LT(looks, 40) << "the loop still ran frames after 20 s";
        return before;
    }
};

// Every frame reads the clock once, before its phase runs. A clock that
// looks at the digit's cue as each frame begins finds the frame that started
// it: the frames that had ended when the cue was first seen, the frame that
// took the key among them. Read on the loop's own thread, so the count does
// not depend on when the test's thread gets to look.
static std::atomic<uint32_t> frames_when_digit_seen{0};

static PanelTime clock_watching_the_digit()
{
    if (frames_when_digit_seen.load() == 0 && cues_started(cue_digit[1]) > 0)
        frames_when_digit_seen.store(frames_run());
    return test_clock();
}

TEST_F(IdleLoop, ADigitAfterThreeSecondsAtRestIsTakenByTheSecondFrame)
{
    frames_when_digit_seen.store(0);
    set_clock_source(clock_watching_the_digit);
    uint32_t asleep = start_loop_and_let_it_sleep();
    pause_ms(3000);
    ASSERT_EQ(frames_run(), asleep) << "the idle loop kept running frames";
    ASSERT_TRUE(x_input_taken_over());

    press_key(XK_1);
    // The digit's cue starts in the frame that takes the key: the frame the
    // key wakes, or the one after it. The loop may sleep again right after
    // it; a wake makes the frame that sees the cue.
    ASSERT_TRUE(wait_until([] { return cues_started(cue_digit[1]) > 0; }, 2000));
    wake_frame_loop();
    ASSERT_TRUE(wait_until([] { return frames_when_digit_seen.load() != 0; }, 2000));
    EXPECT_LE(frames_when_digit_seen.load() - asleep, 2u) << "the key waited for later frames";

    request_quit();
    loop.join();
    set_clock_source(test_clock);
    EXPECT_EQ(test_frame.digit_count, 1);
    EXPECT_FALSE(x_input_taken_over()) << "the loop ended with Allegro's thread stopped";
}

TEST_F(IdleLoop, AtRestNeitherAllegrosThreadsNorTheLoopWake)
{
    start_loop_and_let_it_sleep();
    ASSERT_TRUE(x_input_taken_over());
    ASSERT_EQ(allegro_thread_ids().size(), 1u) << "Allegro started more than its background thread";
    long before = allegro_threads_wakes();
    long loop_before = thread_wakes(loop_tid.load());
    pause_ms(1000);
    // Allegro's background thread wakes a thousand times a second when it
    // runs, and its timer thread (not started) forty: neither wakes now,
    // and the loop has nothing to wake for (the tests' clock holds still,
    // and no tick is installed).
    EXPECT_LE(allegro_threads_wakes() - before, 1);
    EXPECT_LE(thread_wakes(loop_tid.load()) - loop_before, 2);
}

TEST_F(IdleLoop, ACueStillPlayingAtRestIsMixedToItsEndAndTheDeviceRests)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    SoundDeviceState at_first = sound_device_state();
    ASSERT_TRUE(at_first.open);
    // A cue, and the loop woken as the tick wakes it. The start-up cue is
    // the longest, far longer than the frames the loop runs before it
    // sleeps again: the rest of it is fed while the loop sleeps.
    play_cue(cue_startup);
    wake_frame_loop();
    ASSERT_TRUE(wait_until([] { return sound_device_state().playing; }, 500));
    // The device is fed until the cue is over and then rests: no more
    // writes, and it never ran dry.
    ASSERT_TRUE(wait_until([] { return !sound_device_state().playing; }, 3000)) << "the device never rested";
    EXPECT_EQ(voices_playing(cue_startup), 0);
    EXPECT_LE(frames_run() - asleep, 2u);
    SoundDeviceState after = sound_device_state();
    EXPECT_EQ(after.underruns, at_first.underruns);
    EXPECT_GT(after.pauses, at_first.pauses);
    // The cue's 0.95 s in chunks of 256 frames, and a little silence.
    EXPECT_GE(after.writes - at_first.writes, 160u);
    pause_ms(500);
    EXPECT_EQ(sound_device_state().writes, after.writes);
}

// The panel's part of the screen as the X server shows it.
static XImage *grab_panel(Display *d, int x, int y)
{
    return XGetImage(d, DefaultRootWindow(d), x, y, 320, 200, AllPlanes, ZPixmap);
}

static bool same_image(XImage *a, XImage *b)
{
    return a != nullptr && b != nullptr && a->bytes_per_line == b->bytes_per_line &&
           memcmp(a->data, b->data, (size_t)a->bytes_per_line * (size_t)a->height) == 0;
}

static bool panel_shows(Display *d, int x, int y, XImage *want)
{
    XImage *now = grab_panel(d, x, y);
    bool same = same_image(now, want);
    if (now != nullptr)
        XDestroyImage(now);
    return same;
}

TEST_F(IdleLoop, APanelUncoveredAtRestIsRedrawnAtOnce)
{
    start_loop_and_let_it_sleep();
    ASSERT_TRUE(x_input_taken_over());
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window root = DefaultRootWindow(d);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, _xwin.window, root, 0, 0, &x, &y, &child);
    XImage *panel = grab_panel(d, x, y);
    ASSERT_NE(panel, nullptr);

    // A window of another client over the whole panel, then taken away.
    XSetWindowAttributes a;
    a.override_redirect = True;
    a.background_pixel = WhitePixel(d, DefaultScreen(d));
    Window cover = XCreateWindow(d, root, x, y, 320, 200, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, cover);
    XSync(d, False);
    EXPECT_TRUE(wait_until([&] { return !panel_shows(d, x, y, panel); }, 2000)) << "the panel was not covered";
    pause_ms(200);

    // Nothing else would wake the loop for a minute (the tests' clock holds
    // still and no tick runs) and Allegro's thread is stopped: the panel
    // comes back only if the loop's wait wakes for the X connection.
    XUnmapWindow(d, cover);
    XSync(d, False);
    EXPECT_TRUE(wait_until([&] { return panel_shows(d, x, y, panel); }, 2000)) << "the uncovered panel was not redrawn";

    XDestroyWindow(d, cover);
    XDestroyImage(panel);
    XCloseDisplay(d);
}

TEST_F(IdleLoop, TheTickWakesTheLoopToDrawTheColonAndNothingElseRunsFrames)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    set_blink_flag(0);
    start_half_second_tick();
    // Three ticks, each of which turns the flag over; a busy machine's
    // timer may be late, so they are counted rather than waited out.
    int ticks = 0;
    uint8_t last = blink_flag();
    EXPECT_TRUE(wait_until([&] {
        uint8_t now = blink_flag();
        ticks += now != last;
        last = now;
        return ticks >= 3;
    }, 5000)) << ticks << " ticks in 5 s";
    stop_half_second_tick();
    // The third tick's frame, and then time for any frame more.
    EXPECT_TRUE(wait_until([&] { return frames_run() - asleep >= 3u; }, 2000));
    pause_ms(100);
    uint32_t woken_frames = frames_run() - asleep;
    request_quit();
    loop.join();

    // One frame for each tick, not 70 a second: the loop sleeps again
    // after the frame that drew the colon. At most one more tick may have
    // come before the tick stopped, and the clock's next minute one frame.
    EXPECT_GE(woken_frames, 3u);
    EXPECT_LE(woken_frames, 5u);
    // The screen shows the colon as the last tick left it.
    draw_panel_background();
    sample_present_time(&test_frame.slots);
    draw_time_rows(test_frame.slots, false);
    EXPECT_EQ(pixels_differing(picture_on_screen(), back_buffer), 0);
}

enum QuitWay { QUIT_BY_ESC, QUIT_BY_CLOSE_BUTTON, QUIT_BY_SIGTERM };

class IdleQuit : public IdleLoop, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(IdleQuit, EndsTheLoopWithinAFrame)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    pause_ms(1000);
    ASSERT_TRUE(x_input_taken_over());
    auto ended = [this] { return loop_ended.load(); };
    switch (GetParam()) {
    case QUIT_BY_ESC:
        hold_key_until(XK_Escape, ended, 2000);
        break;
    case QUIT_BY_CLOSE_BUTTON:
        request_quit();  // what the close button's callback does
        break;
    case QUIT_BY_SIGTERM:
        raise(SIGTERM);
        break;
    }
    ASSERT_TRUE(wait_until(ended, 2000)) << "the loop slept on";
    loop.join();
    EXPECT_LE(frames_run() - asleep, 1u);
    EXPECT_FALSE(x_input_taken_over());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, IdleQuit,
                         ::testing::Values(QUIT_BY_ESC, QUIT_BY_CLOSE_BUTTON, QUIT_BY_SIGTERM));
