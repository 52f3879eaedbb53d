// The frame loop's phases, the wipe-in, the ESC test and the half-second tick.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/frame_loop.h"
#include "panel/panel.h"
#include "platform/i_pacing.h"
#include "platform/i_signal.h"
#include "sound/cues.h"
#include "sprites/sprites.h"
#include "support.h"
#include "timekeeping/entry.h"
#include "timekeeping/tick.h"

// Runs the frame loop by hand, one frame_step() call per frame, and reads its state after each.
// Every test starts from reset state with assets loaded and two slots set to fixed times. The
// tests then either play the wipe-in through or write the shared globals (wipe_counter,
// error_hold, digit_count) to put the loop in a phase. Typed digits go through Allegro's key
// buffer, while ESC and Enter are set in key[] as held keys.
class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        copy_all_assets();
        load_cue_samples();
        load_panel_and_sprites();
        set_slot_time(SLOT_DESTINATION, PanelTime{12, 31, 1999, 23, 59});
        set_slot_time(SLOT_LAST_DEPARTED, PanelTime{3, 14, 2027, 9, 26});
    }

    // Returns void because the ASSERT macros need it. A failure in here leaves only this helper,
    // and the calling test runs on.
    static void finish_wipe_in()
    {
        // 64 frames of 5 columns make the 320 columns of the screen.
        for (int f = 0; f < 64; f++)
            ASSERT_TRUE(frame_step());
        ASSERT_EQ(wipe_counter, WIPE_DONE);
    }
};

// Compares columns x0 up to but not including x1, counting one byte per pixel, so both bitmaps
// must be 8-bit. An empty range compares equal.
static bool columns_equal(BITMAP *a, BITMAP *b, int x0, int x1)
{
    for (int y = 0; y < 200; y++) {
        if (memcmp(a->line[y] + x0, b->line[y] + x0, (size_t)(x1 - x0)) != 0)
            return false;
    }
    return true;
}

TEST_F(FrameLoop, WipeInRevealsFiveColumnsAFrameFromTheRightOverSixtyFourFrames)
{
    // The complete frame, as any frame after the wipe-in shows it.
    BITMAP *full = create_bitmap(320, 200);
    draw_panel_background();
    sample_present_time();
    draw_time_rows(false);
    // A copy is needed because the frames stepped below draw into back_buffer again.
    blit(back_buffer, full, 0, 0, 0, 0, 320, 200);
    // If the complete frame looked like the bare panel, the comparisons below could not tell
    // covered columns from revealed ones.
    ASSERT_FALSE(columns_equal(full, panel_bitmap, 0, 320)) << "the read-outs draw nothing";

    for (int f = 1; f <= 64; f++) {
        ASSERT_TRUE(frame_step());
        ASSERT_EQ(wipe_counter, 5 * f);
        // After frame 1, columns 0 to 314 are still bare panel and 315 to 319 show the read-outs.
        // After frame 64 covered is 0 and the whole width must match.
        int covered = 320 - 5 * f;
        EXPECT_TRUE(columns_equal(back_buffer, panel_bitmap, 0, covered)) << "frame " << f;
        EXPECT_TRUE(columns_equal(back_buffer, full, covered, 320)) << "frame " << f;
    }
    // The 65th frame is an entry frame: the wipe never runs again.
    simulate_keypress('1');
    ASSERT_TRUE(frame_step());
    EXPECT_EQ(wipe_counter, WIPE_DONE);
    EXPECT_EQ(digit_count, 1);
    destroy_bitmap(full);
}

TEST_F(FrameLoop, StartupCuePlaysInTheFirstWipeFrameOnly)
{
    ASSERT_TRUE(frame_step());
    EXPECT_EQ(voices_playing(cue_startup), 1);
    stop_all_voices();
    for (int f = 2; f <= 64; f++)
        ASSERT_TRUE(frame_step());
    EXPECT_EQ(voices_playing(cue_startup), 0);
}

TEST_F(FrameLoop, KeysTypedDuringTheWipeInWaitAndAreTakenOnePerFrame)
{
    ASSERT_TRUE(frame_step());
    simulate_keypress('1');
    simulate_keypress('2');
    simulate_keypress('3');
    for (int f = 2; f <= 64; f++)
        ASSERT_TRUE(frame_step());
    EXPECT_TRUE(keypressed());
    EXPECT_EQ(digit_count, 0);

    for (int expected = 1; expected <= 3; expected++) {
        ASSERT_TRUE(frame_step());
        EXPECT_EQ(digit_count, expected);
    }
    PanelTime entry = slot_time(SLOT_ENTRY);
    // The digits 1 and 2 make month 12. The 3 is the tens digit of the day, which reads 30 until
    // its units are typed.
    EXPECT_EQ(entry.month, 12);
    EXPECT_EQ(entry.day, 30);
}

// ESC, and a quit request from a signal or the close button, end the loop
// before the frame draws anything, in every phase.
enum Phase { WIPE_IN, ERROR_HOLD, COMMIT_WAIT, ENTRY };

// Sets only what differs from the reset state, so WIPE_IN relies on wipe_counter still being 0.
static void enter_phase(Phase phase)
{
    if (phase == WIPE_IN)
        return;
    wipe_counter = WIPE_DONE;
    if (phase == ERROR_HOLD)
        error_hold = 120;
    if (phase == COMMIT_WAIT)
        digit_count = ENTRY_DIGITS;
}

TEST_F(FrameLoop, EscEndsTheLoopAtTheStartOfAFrameInEveryPhase)
{
    static const Phase PHASES[] = {WIPE_IN, ERROR_HOLD, COMMIT_WAIT, ENTRY};
    for (Phase phase : PHASES) {
        // Without the reset, the hold left by ERROR_HOLD would still be running in the phases
        // after it.
        reset_program_state();
        enter_phase(phase);
        int hold = error_hold, count = digit_count, wipe = wipe_counter;
        // Colour 77 is a marker: it survives at the centre pixel only if the frame leaves that
        // pixel alone.
        clear_to_color(back_buffer, 77);
        key[KEY_ESC] = 1;
        EXPECT_FALSE(frame_step()) << "phase " << phase;
        key[KEY_ESC] = 0;
        EXPECT_EQ(getpixel(back_buffer, 160, 100), 77) << "the frame drew, phase " << phase;
        EXPECT_EQ(error_hold, hold);
        EXPECT_EQ(digit_count, count);
        EXPECT_EQ(wipe_counter, wipe);
    }
}

TEST_F(FrameLoop, QuitRequestEndsTheLoopLikeEsc)
{
    finish_wipe_in();
    request_quit();
    clear_to_color(back_buffer, 77);
    EXPECT_FALSE(frame_step());
    EXPECT_EQ(getpixel(back_buffer, 160, 100), 77);
}

TEST_F(FrameLoop, ErrorHoldComesBeforeEveryOtherPhase)
{
    // The hold is counted down even with the wipe-in unfinished and twelve
    // digits waiting: it is the first phase that applies.
    error_hold = 3;
    digit_count = ENTRY_DIGITS;
    // With Enter held, a commit would set digit_count to 0, so an unchanged count shows that the
    // commit phase did not run.
    key[KEY_ENTER] = 1;
    ASSERT_TRUE(frame_step());
    EXPECT_EQ(error_hold, 2);
    EXPECT_EQ(wipe_counter, 0);
    EXPECT_EQ(digit_count, ENTRY_DIGITS);
}

TEST_F(FrameLoop, CommitWaitTakesNoKeyAndCommitsOnEnter)
{
    finish_wipe_in();
    digit_count = ENTRY_DIGITS;
    // Stands in for typing the twelve digits: two each for month, day, hour and minute, four for
    // the year.
    set_slot_time(SLOT_ENTRY, PanelTime{11, 14, 2022, 16, 45});
    simulate_keypress('5');
    ASSERT_TRUE(frame_step());
    EXPECT_TRUE(keypressed()) << "a key was taken while twelve digits wait";
    EXPECT_EQ(digit_count, ENTRY_DIGITS);

    key[KEY_ENTER] = 1;
    ASSERT_TRUE(frame_step());
    key[KEY_ENTER] = 0;
    EXPECT_FALSE(keypressed()) << "the commit empties the key buffer";
    EXPECT_EQ(digit_count, 0);
    EXPECT_TRUE(same_time(slot_time(SLOT_DESTINATION), PanelTime{11, 14, 2022, 16, 45}));
}

TEST_F(FrameLoop, ErrorSignShowsOnExactlyThreeHundredFramesThenTheClock)
{
    finish_wipe_in();
    test_clock_reading = PanelTime{5, 6, 2031, 7, 8};

    // The error sign's rectangle as it looks while the hold runs.
    BITMAP *sign = create_bitmap(100, 27);
    blit(panel_bitmap, sign, 13, 26, 0, 0, 100, 27);
    // The sprite is drawn over the panel's own background, so its transparent pixels match the
    // screen too.
    draw_sprite(sign, sprite_objects[SPRITE_ERROR].frames[0], 0, 0);
    auto shows_sign = [&] {
        for (int y = 0; y < 27; y++) {
            if (memcmp(back_buffer->line[26 + y] + 13, sign->line[y], 100) != 0)
                return false;
        }
        return true;
    };

    simulate_keypress('2');  // no month begins with 2
    ASSERT_TRUE(frame_step());
    EXPECT_EQ(error_hold, ERROR_HOLD_FRAMES);
    EXPECT_FALSE(shows_sign()) << "the frame that raised the error shows row 0 as usual";

    int frames_with_sign = 0;
    // The hold drops by one a frame from 300, and the frame that brings it to 0 still shows the
    // sign, which gives 300 frames.
    while (error_hold != 0) {
        simulate_keypress('7');  // keys typed during the hold are thrown away
        ASSERT_TRUE(frame_step());
        frames_with_sign += shows_sign() ? 1 : 0;
    }
    EXPECT_EQ(frames_with_sign, ERROR_HOLD_FRAMES);
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(digit_count, 0);

    // By the end of the first frame after the hold, the destination row has taken the clock's
    // reading in place of the rejected entry.
    ASSERT_TRUE(frame_step());
    EXPECT_FALSE(shows_sign());
    PanelTime d = slot_time(SLOT_DESTINATION);
    EXPECT_EQ(d.month, 5);
    EXPECT_EQ(d.year, 2031);
    EXPECT_EQ(d.minute, 8);
    destroy_bitmap(sign);
}

TEST_F(FrameLoop, PresentTimeIsReadEveryFrameInEveryPhase)
{
    static const Phase PHASES[] = {WIPE_IN, ERROR_HOLD, ENTRY};
    for (Phase phase : PHASES) {
        enter_phase(phase);
        // The day differs in each round (10, 11, then 13), so a reading kept from the round before
        // would fail.
        test_clock_reading = PanelTime{8, (uint8_t)(10 + phase), 2040, 1, 2};
        ASSERT_TRUE(frame_step());
        EXPECT_EQ(slot_time(SLOT_PRESENT).day, 10 + phase) << "phase " << phase;
    }
}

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
    blink_flag.store(0);

    static const uint8_t FLAG_AFTER[] = {1, 0, 1, 0};
    static const int BEEPS_AFTER[] = {0, 1, 0, 1};
    start_half_second_tick();  // fresh, then driven by hand
    stop_half_second_tick();
    for (int t = 0; t < 4; t++) {
        stop_all_voices();
        half_second_tick_at(MS(1000 + 500 * t));
        EXPECT_EQ(blink_flag.load(), FLAG_AFTER[t]) << "tick " << t + 1;
        EXPECT_EQ(voices_playing(cue_beep), BEEPS_AFTER[t]) << "tick " << t + 1;
    }
}

// The tick driven by hand from a fresh start, with its beep loaded.
static void start_tick_by_hand()
{
    copy_asset("sec_beep.wav");
    load_cue_samples();
    ASSERT_NE(cue_beep, nullptr);
    blink_flag.store(0);
    start_half_second_tick();
    stop_half_second_tick();
}

TEST(HalfSecondTick, AfterAStallTheMissedCallsAreDroppedAndOneBeepStartsTheScheduleAgain)
{
    start_tick_by_hand();
    // Ticks at 0.5 s and 1 s; then the process stops for 12 s, and the timer
    // makes up 24 calls at once when it goes on.
    half_second_tick_at(MS(500));
    half_second_tick_at(MS(1000));
    EXPECT_EQ(blink_flag.load(), 0);
    int beeps = 0;
    for (int i = 0; i < 24; i++) {
        stop_all_voices();
        half_second_tick_at(MS(13000) + i * 1000);  // microseconds apart
        beeps += voices_playing(cue_beep);
    }
    EXPECT_EQ(blink_flag.load(), 0) << "no call of the burst ran";
    EXPECT_EQ(beeps, 0);

    // The frame loop starts the tick again: the colon lit, one beep.
    blink_flag.store(1);
    keep_tick_rhythm();
    stop_half_second_tick();
    EXPECT_EQ(blink_flag.load(), 0);
    EXPECT_EQ(voices_playing(cue_beep), 1);
    stop_all_voices();
    keep_tick_rhythm();  // nothing more to start
    EXPECT_EQ(voices_playing(cue_beep), 0);

    // From the moment it went on, a tick every 500 ms and a beep every
    // second; a late call of the old schedule is dropped.
    resume_tick_at(MS(20000));
    stop_all_voices();
    half_second_tick_at(MS(20200));
    EXPECT_EQ(blink_flag.load(), 0);
    half_second_tick_at(MS(20500));
    EXPECT_EQ(blink_flag.load(), 1);
    EXPECT_EQ(voices_playing(cue_beep), 0);
    half_second_tick_at(MS(21000));
    EXPECT_EQ(blink_flag.load(), 0);
    EXPECT_EQ(voices_playing(cue_beep), 1);
}

TEST(HalfSecondTick, ACallAWholePeriodLateIsAStall)
{
    // How long after the last tick a call comes, and whether it is a tick.
    static const struct {
        int64_t after_ms;
        bool ticks;
    } CASES[] = {{500, true}, {520, true}, {999, true}, {1000, false}, {5000, false}, {100, false}};
    start_tick_by_hand();
    for (const auto &c : CASES) {
        resume_tick_at(MS(1000));
        half_second_tick_at(MS(1000 + c.after_ms));
        EXPECT_EQ(blink_flag.load(), c.ticks ? 1 : 0) << c.after_ms << " ms after the last tick";
    }
}

// Until the flag differs from `from`, at most 5 s; the monotonic time then.
static int64_t wait_for_flag_change(uint8_t from)
{
    int64_t deadline = monotonic_ns() + MS(5000);
    while (blink_flag.load() == from && monotonic_ns() < deadline)
        rest(5);
    return monotonic_ns();
}

TEST(HalfSecondTick, TheInstalledTickTogglesTheFlagEveryHalfSecond)
{
    // Allegro's timer may run late on a busy machine, never early.
    blink_flag.store(0);
    int64_t started = monotonic_ns();
    start_half_second_tick();
    int64_t first = wait_for_flag_change(0);
    uint8_t after_one = blink_flag.load();
    int64_t second = wait_for_flag_change(1);
    uint8_t after_two = blink_flag.load();
    stop_half_second_tick();
    EXPECT_EQ(after_one, 1);
    EXPECT_EQ(after_two, 0);
    EXPECT_GE(first - started, MS(450));
    EXPECT_GE(second - first, MS(450));
}
