// The frame loop at rest: while the entry phase has nothing to do it sleeps
// with Allegro's background thread held, and whatever can change the panel
// wakes it within a frame. The loop runs on a thread of its own; keys go
// through the X server.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include <xalleg.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include "app/frame_loop.h"
#include "panel/panel.h"
#include "platform/i_keys.h"
#include "platform/i_pacing.h"
#include "platform/i_park.h"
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
    // half a second. Returns the frames run until then. A loop that still
    // runs frames after 20 s fails the test.
    uint32_t start_loop_and_let_it_sleep()
    {
        loop = std::thread([this] {
            run_frame_loop();
            loop_ended.store(true);
        });
        uint32_t before;
        int looks = 0;
        do {
            before = frames_run.load();
            pause_ms(500);
        } while (frames_run.load() != before && !loop_ended.load() && ++looks < 40);
        EXPECT_LT(looks, 40) << "the loop still ran frames after 20 s";
        return before;
    }
};

TEST_F(IdleLoop, ADigitAfterThreeSecondsAtRestIsTakenByTheSecondFrame)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    pause_ms(3000);
    ASSERT_EQ(frames_run.load(), asleep) << "the idle loop kept running frames";
    ASSERT_TRUE(background_thread_parked());

    press_key(XK_1);
    // The digit's cue starts in the frame that takes the key: the frame the
    // key wakes, or the one after it. Frames count when they end.
    ASSERT_TRUE(wait_until([] { return voices_playing(cue_digit[1]) > 0; }, 2000));
    EXPECT_LE(frames_run.load() - asleep, 2u) << "the key waited for later frames";

    request_quit();
    loop.join();
    EXPECT_EQ(digit_count, 1);
    EXPECT_FALSE(background_thread_parked()) << "the loop ended with Allegro's thread held";
}

TEST_F(IdleLoop, AtRestAllegrosBackgroundThreadRunsNoRounds)
{
    start_loop_and_let_it_sleep();
    ASSERT_TRUE(background_thread_parked());
    unsigned long long before = background_rounds_run();
    pause_ms(1000);
    // Left to itself the thread runs a round every 10 ms; held, it runs
    // one only for X input or a cue, and there is neither.
    EXPECT_LE(background_rounds_run() - before, 2u);
}

TEST_F(IdleLoop, ACueStillPlayingAtRestIsMixedToItsEndAndTheThreadIsHeldAgain)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    ASSERT_TRUE(background_thread_parked());
    // A cue, and the loop woken as the tick wakes it. The start-up cue is
    // the longest, far longer than the frames the loop runs before it
    // sleeps again: the rest of it is mixed while the loop sleeps.
    play_cue(cue_startup);
    wake_frame_loop();
    // The rounds go on while it is mixed and stop some time after its end:
    // a tenth of a second with no round, the cue over and the thread held.
    bool ended = false;
    for (int waited = 0; waited < 3000 && !ended; waited += 100) {
        unsigned long long rounds = background_rounds_run();
        pause_ms(100);
        ended = background_rounds_run() == rounds && voices_playing(cue_startup) == 0 &&
                background_thread_parked();
    }
    ASSERT_TRUE(ended) << "the cue was never mixed to its end";
    EXPECT_LE(frames_run.load() - asleep, 2u);

    // And no more rounds after it.
    unsigned long long before = background_rounds_run();
    pause_ms(500);
    EXPECT_LE(background_rounds_run() - before, 2u);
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
    ASSERT_TRUE(background_thread_parked());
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

    XUnmapWindow(d, cover);
    XSync(d, False);
    auto uncovered = std::chrono::steady_clock::now();
    bool redrawn = wait_until([&] { return panel_shows(d, x, y, panel); }, 2000);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - uncovered);
    EXPECT_TRUE(redrawn) << "the uncovered panel was not redrawn";
    EXPECT_LE(took.count(), 100) << "the panel came back after " << took.count() << " ms";

    XDestroyWindow(d, cover);
    XDestroyImage(panel);
    XCloseDisplay(d);
}

TEST_F(IdleLoop, TheTickWakesTheLoopToDrawTheColonAndNothingElseRunsFrames)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    blink_flag.store(0);
    start_half_second_tick();
    // Three ticks, each of which turns the flag over; a busy machine's
    // timer may be late, so they are counted rather than waited out.
    int ticks = 0;
    uint8_t last = blink_flag.load();
    EXPECT_TRUE(wait_until([&] {
        uint8_t now = blink_flag.load();
        ticks += now != last;
        last = now;
        return ticks >= 3;
    }, 5000)) << ticks << " ticks in 5 s";
    stop_half_second_tick();
    // The third tick's frame, and then time for any frame more.
    EXPECT_TRUE(wait_until([&] { return frames_run.load() - asleep >= 3u; }, 2000));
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

// A voice's number among Allegro's virtual voices playing `cue`, or -1.
static int voice_playing(SAMPLE *cue)
{
    for (int v = 0; v < VIRTUAL_VOICES; v++) {
        if (voice_check(v) == cue)
            return v;
    }
    return -1;
}

// Sound on a device that ran dry while Allegro's thread was held.
class DrySoundDevice : public ::testing::Test {
protected:
    struct Unpark {
        ~Unpark() { unpark_background_thread(); }
    };

    void SetUp() override
    {
        reset_program_state();
        copy_all_assets();
        load_cue_samples();
        stop_all_voices();
        ASSERT_GT(digi_driver->voices, 0);
        // Every voice used by a cue that has ended: Allegro frees those
        // only when it needs a voice for a new cue.
        for (int i = 0; i < digi_driver->voices; i++)
            play_cue(cue_digit[i % 10]);
        ASSERT_TRUE(wait_until([] {
            for (int d = 0; d < 10; d++) {
                if (voices_playing(cue_digit[d]) > 0)
                    return false;
            }
            return true;
        }, 5000));
        ASSERT_TRUE(park_background_thread());
        pause_ms(300);  // held, the thread feeds nothing: the device runs dry
    }
};

TEST_F(DrySoundDevice, ACueStartedWhileItIsPrimedWaitsWithTheOthersAndTakesNoHeldVoice)
{
    Unpark unpark;
    // A digit, and the tick's beep from another thread once the silence
    // before the digit is being handed to the device.
    play_cue(cue_digit[1]);
    unsigned long long rounds = background_rounds_run();
    std::thread tick([rounds] {
        while (background_rounds_run() == rounds)
            std::this_thread::yield();
        play_cue(cue_beep);
    });
    prime_dry_sound_card();
    tick.join();

    // Both are playing, and neither was mixed into the silence.
    int digit = voice_playing(cue_digit[1]);
    int beep = voice_playing(cue_beep);
    ASSERT_GE(digit, 0) << "the held digit lost its voice";
    ASSERT_GE(beep, 0) << "the beep did not start";
    EXPECT_EQ(voice_get_position(digit), 0);
    EXPECT_EQ(voice_get_position(beep), 0) << "the beep was mixed before the device was fed";
}

TEST_F(DrySoundDevice, NoRoundMixesACueBeforeItIsToppedUp)
{
    // A round for X input, and letting the thread go: either would mix a
    // cue the last frame started straight into the dry device.
    for (bool let_go : {false, true}) {
        SCOPED_TRACE(let_go ? "let go" : "a round for X input");
        ASSERT_TRUE(park_background_thread());
        Unpark unpark;
        pause_ms(300);  // dry again
        play_cue(cue_digit[1]);
        unsigned long long rounds = background_rounds_run();
        if (let_go) {
            unpark_background_thread();
        } else {
            run_background_round(true);
        }
        EXPECT_GE(background_rounds_run() - rounds, 4u) << "no silence before the cue";
        EXPECT_EQ(voices_playing(cue_digit[1]), 1);
    }
}

enum QuitWay { QUIT_BY_ESC, QUIT_BY_CLOSE_BUTTON, QUIT_BY_SIGTERM };

class IdleQuit : public IdleLoop, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(IdleQuit, EndsTheLoopWithinAFrame)
{
    uint32_t asleep = start_loop_and_let_it_sleep();
    pause_ms(1000);
    ASSERT_TRUE(background_thread_parked());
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
    EXPECT_FALSE(background_thread_parked());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, IdleQuit,
                         ::testing::Values(QUIT_BY_ESC, QUIT_BY_CLOSE_BUTTON, QUIT_BY_SIGTERM));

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
