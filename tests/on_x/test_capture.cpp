// F1 captures: one picture per press, the first free name, the frame that
// was on the screen.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture/capture.h"
#include "panel/panel.h"
#include "sprites/sprites.h"
#include "fixture.h"
#include "timekeeping/entry.h"

// Drives F1 captures by setting Allegro's key state by hand, or by calling save_screen_capture
// directly, and judges the result by the files left in the current directory. SetUp clears the
// hundred capture names, sets a known palette and presents a frame, so each test starts with the
// first name free and a picture on the screen. The latch in test_frame carries the held state of
// F1 from one frame to the next. Some tests go through entry_step instead, to check captures
// against the typing of digits.
class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        char name[16];
        for (int i = 0; i < 100; i++) {
            snprintf(name, sizeof name, "screen%02d.bmp", i);
            remove(name);
        }
        PALETTE pal;
        // Allegro palette components run from 0 to 63, and the three ramps differ so that swapped
        // channels show: entry 200 is red 55, green 50, blue 40.
        for (int i = 0; i < 256; i++) {
            pal[i].r = (unsigned char)(63 - i % 64);
            pal[i].g = (unsigned char)(i / 4);
            pal[i].b = (unsigned char)((i * 5) % 64);
        }
        set_palette(pal);
        // A frame on the screen, which captures save.
        copy_asset("timepanl.pcx");
        load_time_panel();
        // Set again so that the test's palette is in force whatever load_time_panel did to it.
        set_palette(pal);
        clear_to_color(back_buffer, 7);
        present_frame();
    }

    static void frame_with_f1(bool down)
    {
        key[KEY_F1] = down ? 1 : 0;
        capture_key_step(&test_frame.capture_latch);
    }
};

// Reads from the highest byte down: 0x40 0x01 gives 1 * 256 + 64 = 320. The cast matters where
// char is signed, and the value must fit an int.
static int little_endian(const std::string &b, size_t at, int bytes)
{
    int v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v * 256 + (unsigned char)b[at + (size_t)i];
    return v;
}

TEST_F(Capture, HoldingF1SavesOnePictureAndTheNextPressTheNextName)
{
    // Ten frames with the key down are one press: the latch set by the first keeps the other nine
    // from saving.
    for (int f = 0; f < 10; f++)
        frame_with_f1(true);
    EXPECT_TRUE(file_exists("screen00.bmp"));
    EXPECT_FALSE(file_exists("screen01.bmp"));
    EXPECT_TRUE(test_frame.capture_latch);

    frame_with_f1(false);
    EXPECT_FALSE(test_frame.capture_latch);
    frame_with_f1(true);
    EXPECT_TRUE(file_exists("screen01.bmp"));
    EXPECT_FALSE(file_exists("screen02.bmp"));
}

TEST_F(Capture, GapsAreFilledFirstAndTheLastNameIsOverwrittenWhenAllExist)
{
    write_file("screen00.bmp", "x");
    write_file("screen02.bmp", "x");
    save_screen_capture();
    // 54 bytes of headers, 1024 of palette and 320 * 200 pixels make 65078, which tells a real
    // picture from the one-byte fillers.
    EXPECT_EQ(read_file("screen01.bmp").size(), 65078u);

    char name[16];
    for (int i = 0; i < 100; i++) {
        snprintf(name, sizeof name, "screen%02d.bmp", i);
        write_file(name, "x");
    }
    save_screen_capture();
    EXPECT_EQ(read_file("screen99.bmp").size(), 65078u);
    EXPECT_EQ(read_file("screen98.bmp"), "x");
}

TEST_F(Capture, KeysTypedWhileF1IsHeldAreThrownAway)
{
    test_frame.wipe = 320;
    key[KEY_F1] = 1;
    simulate_keypress('1');
    simulate_keypress('2');
    // One frame empties the whole buffer here, where entry otherwise takes a single key.
    entry_step(&test_frame);
    EXPECT_FALSE(keypressed());
    EXPECT_EQ(test_frame.digit_count, 0);
    simulate_keypress('3');
    entry_step(&test_frame);
    EXPECT_EQ(test_frame.digit_count, 0);
    key[KEY_F1] = 0;
}

TEST_F(Capture, F1InTheCommitWaitTakesNothingAndLeavesTheLatch)
{
    // A full count puts entry_step in its commit wait, where F1 is not looked at.
    test_frame.digit_count = ENTRY_DIGITS;
    key[KEY_F1] = 1;
    entry_step(&test_frame);
    EXPECT_FALSE(file_exists("screen00.bmp"));
    // Still held when entry resumes: the capture happens then.
    test_frame.digit_count = 3;
    entry_step(&test_frame);
    EXPECT_TRUE(file_exists("screen00.bmp"));
    key[KEY_F1] = 0;

    // A latch still set from before is kept through a phase without F1 checks.
    test_frame.capture_latch = true;
    test_frame.digit_count = ENTRY_DIGITS;
    entry_step(&test_frame);
    EXPECT_TRUE(test_frame.capture_latch);
}

TEST_F(Capture, PictureIsTheScreenWithTheDisplayPalette)
{
    // What is on the screen, not what is being composed.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            putpixel(back_buffer, x, y, (x + 3 * y) & 255);
    present_frame();
    // A capture taken from the back buffer would now be all 200 and fail the pixel check.
    clear_to_color(back_buffer, 200);
    save_screen_capture();

    std::string bmp = read_file("screen00.bmp");
    ASSERT_EQ(bmp.size(), 65078u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(little_endian(bmp, 10, 4), 14 + 40 + 1024);
    EXPECT_EQ(little_endian(bmp, 18, 4), 320);
    EXPECT_EQ(little_endian(bmp, 22, 4), 200);
    EXPECT_EQ(little_endian(bmp, 28, 2), 8);

    PALETTE pal;
    get_palette(pal);
    for (int i = 0; i < 256; i++) {
        size_t at = 54 + 4 * (size_t)i;  // blue, green, red, unused
        // The file holds 8-bit components, so the expected value is the 6-bit one widened by
        // Allegro's own table.
        EXPECT_EQ((unsigned char)bmp[at + 2], _rgb_scale_6[pal[i].r]) << i;
        EXPECT_EQ((unsigned char)bmp[at + 1], _rgb_scale_6[pal[i].g]) << i;
        EXPECT_EQ((unsigned char)bmp[at], _rgb_scale_6[pal[i].b]) << i;
    }
    // Rows are stored bottom up.
    int wrong = 0;
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            // Screen row 0 is the last in the file, at 1078 + 199 * 320 = 64758. Rows of 320 bytes
            // are a multiple of four and need no padding.
            unsigned char v = (unsigned char)bmp[1078 + (size_t)(199 - y) * 320 + (size_t)x];
            wrong += v != ((x + 3 * y) & 255);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Capture, NameThatOpensCountsAsTakenEvenWhenItIsNoFile)
{
    ASSERT_EQ(mkdir("screen00.bmp", 0755), 0);  // opens for reading, cannot be written
    ASSERT_EQ(mkdir("screen01.bmp", 0755), 0);
    frame_with_f1(true);
    EXPECT_TRUE(test_frame.capture_latch);
    EXPECT_TRUE(file_exists("screen02.bmp"));
    rmdir("screen00.bmp");
    rmdir("screen01.bmp");
}
