// The frame loop's phases, the wipe-in and the ESC test.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/frame_loop.h"
#include "loop/quit_requests.h"
#include "panel/panel.h"
#include "sound/cues.h"
#include "sprites/sprites.h"
#include "fixture.h"
#include "timekeeping/entry.h"

// Runs whole frames through frame_step and compares the state in test_frame, the pixels of the
// back buffer and the cues with what each phase should leave. A frame first looks for ESC or a
// quit request, then does one phase: the error hold, the wipe-in, the commit wait or entry. SetUp
// loads the cues, the panel and the sprites and sets two fixed times, and finish_wipe_in brings a
// test past the opening. Pictures are compared by bytes, which works because each pixel is one
// byte.
class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        copy_all_assets();
        load_cue_samples();
        load_panel_and_sprites();
        set_slot_time(&test_frame.slots, SLOT_DESTINATION, PanelTime{12, 31, 1999, 23, 59});
        set_slot_time(&test_frame.slots, SLOT_LAST_DEPARTED, PanelTime{3, 14, 2027, 9, 26});
    }

    // A failed ASSERT in here returns from this helper only; the calling test goes on.
    static void finish_wipe_in()
    {
        // 64 frames of five columns cover the 320 of the screen.
        for (int f = 0; f < 64; f++)
            ASSERT_TRUE(frame_step(&test_frame));
        ASSERT_EQ(test_frame.wipe, WIPE_DONE);
    }
};

// Compares columns x0 up to but not including x1, one byte a pixel. An empty range counts as
// equal, which the wipe test needs in its last frame, where no column is covered any more.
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
    // The frames compared below match only while the test clock keeps the same reading as here.
    sample_present_time(&test_frame.slots);
    draw_time_rows(test_frame.slots, false);
    blit(back_buffer, full, 0, 0, 0, 0, 320, 200);
    // If the full frame equalled the bare panel, the comparisons below would pass without showing
    // that anything was revealed.
    ASSERT_FALSE(columns_equal(full, panel_picture(), 0, 320)) << "the read-outs draw nothing";

    for (int f = 1; f <= 64; f++) {
        ASSERT_TRUE(frame_step(&test_frame));
        ASSERT_EQ(test_frame.wipe, 5 * f);
        // After frame 1 the columns 0 to 314 still show the bare panel and 315 to 319 the full
        // frame; after frame 64 nothing is covered.
        int covered = 320 - 5 * f;
        EXPECT_TRUE(columns_equal(back_buffer, panel_picture(), 0, covered)) << "frame " << f;
        EXPECT_TRUE(columns_equal(back_buffer, full, covered, 320)) << "frame " << f;
    }
    // The 65th frame is an entry frame: the wipe never runs again.
    simulate_keypress('1');
    ASSERT_TRUE(frame_step(&test_frame));
    EXPECT_EQ(test_frame.wipe, WIPE_DONE);
    EXPECT_EQ(test_frame.digit_count, 1);
    destroy_bitmap(full);
}

TEST_F(FrameLoop, StartupCuePlaysInTheFirstWipeFrameOnly)
{
    ASSERT_TRUE(frame_step(&test_frame));
    EXPECT_EQ(cues_started(cue_startup), 1);
    // Ends the cue of the first frame, so that a count above 0 below would mean a second start.
    stop_all_voices();
    for (int f = 2; f <= 64; f++)
        ASSERT_TRUE(frame_step(&test_frame));
    EXPECT_EQ(cues_started(cue_startup), 0);
}

TEST_F(FrameLoop, KeysTypedDuringTheWipeInWaitAndAreTakenOnePerFrame)
{
    ASSERT_TRUE(frame_step(&test_frame));
    simulate_keypress('1');
    simulate_keypress('2');
    simulate_keypress('3');
    for (int f = 2; f <= 64; f++)
        ASSERT_TRUE(frame_step(&test_frame));
    EXPECT_TRUE(keypressed());
    EXPECT_EQ(test_frame.digit_count, 0);

    for (int expected = 1; expected <= 3; expected++) {
        ASSERT_TRUE(frame_step(&test_frame));
        EXPECT_EQ(test_frame.digit_count, expected);
    }
    PanelTime entry = slot_time(test_frame.slots, SLOT_ENTRY);
    EXPECT_EQ(entry.month, 12);
    // The third key is the first digit of the day and counts tens, so 3 alone reads as 30.
    EXPECT_EQ(entry.day, 30);
}

// ESC, and a quit request from a signal or the close button, end the loop
// before the frame draws anything, in every phase.
enum Phase { WIPE_IN, ERROR_HOLD, COMMIT_WAIT, ENTRY };

// Sets only the fields that select the phase. WIPE_IN changes nothing and relies on the wipe being
// unfinished already.
static void enter_phase(Phase phase)
{
    if (phase == WIPE_IN)
        return;
    test_frame.wipe = WIPE_DONE;
    if (phase == ERROR_HOLD)
        test_frame.error_hold = 120;
    if (phase == COMMIT_WAIT)
        test_frame.digit_count = ENTRY_DIGITS;
}

TEST_F(FrameLoop, EscEndsTheLoopAtTheStartOfAFrameInEveryPhase)
{
    static const Phase PHASES[] = {WIPE_IN, ERROR_HOLD, COMMIT_WAIT, ENTRY};
    for (Phase phase : PHASES) {
        reset_program_state();
        enter_phase(phase);
        // Kept to show that the frame that ends the loop moves no counter, neither the hold nor
        // the wipe.
        int hold = test_frame.error_hold, count = test_frame.digit_count, wipe = test_frame.wipe;
        // A marker colour: the pixel in the middle keeps 77 only if the frame neither clears nor
        // draws the background.
        clear_to_color(back_buffer, 77);
        key[KEY_ESC] = 1;
        EXPECT_FALSE(frame_step(&test_frame)) << "phase " << phase;
        key[KEY_ESC] = 0;
        EXPECT_EQ(getpixel(back_buffer, 160, 100), 77) << "the frame drew, phase " << phase;
        EXPECT_EQ(test_frame.error_hold, hold);
        EXPECT_EQ(test_frame.digit_count, count);
        EXPECT_EQ(test_frame.wipe, wipe);
    }
}

TEST_F(FrameLoop, QuitRequestEndsTheLoopLikeEsc)
{
    finish_wipe_in();
    request_quit();
    clear_to_color(back_buffer, 77);
    EXPECT_FALSE(frame_step(&test_frame));
    EXPECT_EQ(getpixel(back_buffer, 160, 100), 77);
}

TEST_F(FrameLoop, ErrorHoldComesBeforeEveryOtherPhase)
{
    // The hold is counted down even with the wipe-in unfinished and twelve
    // digits waiting: it is the first phase that applies.
    test_frame.error_hold = 3;
    test_frame.digit_count = ENTRY_DIGITS;
    key[KEY_ENTER] = 1;
    ASSERT_TRUE(frame_step(&test_frame));
    // Only the hold moved, from 3 to 2. The wipe did not advance, and the held ENTER did not
    // commit the twelve digits.
    EXPECT_EQ(test_frame.error_hold, 2);
    EXPECT_EQ(test_frame.wipe, 0);
    EXPECT_EQ(test_frame.digit_count, ENTRY_DIGITS);
}

TEST_F(FrameLoop, CommitWaitTakesNoKeyAndCommitsOnEnter)
{
    finish_wipe_in();
    test_frame.digit_count = ENTRY_DIGITS;
    // Fills the entry slot directly, in place of typing twelve digits; the commit copies whatever
    // the slot holds.
    set_slot_time(&test_frame.slots, SLOT_ENTRY, PanelTime{11, 14, 2022, 16, 45});
    simulate_keypress('5');
    ASSERT_TRUE(frame_step(&test_frame));
    EXPECT_TRUE(keypressed()) << "a key was taken while twelve digits wait";
    EXPECT_EQ(test_frame.digit_count, ENTRY_DIGITS);

    key[KEY_ENTER] = 1;
    ASSERT_TRUE(frame_step(&test_frame));
    key[KEY_ENTER] = 0;
    EXPECT_FALSE(keypressed()) << "the commit empties the key buffer";
    EXPECT_EQ(test_frame.digit_count, 0);
    EXPECT_TRUE(same_time(slot_time(test_frame.slots, SLOT_DESTINATION), PanelTime{11, 14, 2022, 16, 45}));
}

TEST_F(FrameLoop, ErrorSignShowsOnExactlyThreeHundredFramesThenTheClock)
{
    finish_wipe_in();
    test_clock_reading = PanelTime{5, 6, 2031, 7, 8};

    // The error sign's rectangle as it looks while the hold runs.
    BITMAP *sign = create_bitmap(100, 27);
    blit(panel_picture(), sign, 13, 26, 0, 0, 100, 27);
    // draw_sprite skips the transparent pixels, so the panel must lie beneath the sign for the
    // bytes to match the screen.
    draw_sprite(sign, sprite_objects[SPRITE_ERROR].frames[0], 0, 0);
    // Compares the 100 by 27 rectangle whose corner is at (13, 26) of the back buffer with the
    // expected picture, row by row.
    auto shows_sign = [&] {
        for (int y = 0; y < 27; y++) {
            if (memcmp(back_buffer->line[26 + y] + 13, sign->line[y], 100) != 0)
                return false;
        }
        return true;
    };

    simulate_keypress('2');  // no month begins with 2
    ASSERT_TRUE(frame_step(&test_frame));
    EXPECT_EQ(test_frame.error_hold, ERROR_HOLD_FRAMES);
    EXPECT_FALSE(shows_sign()) << "the frame that raised the error shows row 0 as usual";

    int frames_with_sign = 0;
    // The sign is looked for after each frame, so the one that takes the hold from 1 to 0 counts
    // too, and the total equals the length of the hold.
    while (test_frame.error_hold != 0) {
        simulate_keypress('7');  // keys typed during the hold are thrown away
        ASSERT_TRUE(frame_step(&test_frame));
        frames_with_sign += shows_sign() ? 1 : 0;
    }
    EXPECT_EQ(frames_with_sign, ERROR_HOLD_FRAMES);
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(test_frame.digit_count, 0);

    // The destination already holds the clock's time, but it takes this further frame to draw it
    // in place of the sign.
    ASSERT_TRUE(frame_step(&test_frame));
    EXPECT_FALSE(shows_sign());
    PanelTime d = slot_time(test_frame.slots, SLOT_DESTINATION);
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
        // The day differs on each pass, 10, 11 and 13 after the enum values 0, 1 and 3, so a
        // reading left from the pass before cannot satisfy the check.
        test_clock_reading = PanelTime{8, (uint8_t)(10 + phase), 2040, 1, 2};
        ASSERT_TRUE(frame_step(&test_frame));
        EXPECT_EQ(slot_time(test_frame.slots, SLOT_PRESENT).day, 10 + phase) << "phase " << phase;
    }
}
