// Sprite sheets cut into frames, and the tests a draw makes before it draws.
#include <allegro.h>
#include <gtest/gtest.h>

#include "sprites/sprites.h"
#include "fixture.h"

// A sheet whose every pixel tells where it was: no two neighbouring cells
// look alike, so a frame cut from the wrong place shows.
static BITMAP *make_pattern_sheet(int w, int h)
{
    BITMAP *sheet = create_bitmap(w, h);
    // Colours stay within 1 to 250, so a 0 found in a frame can only be a cleared pixel, never one
    // copied from the sheet.
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            putpixel(sheet, x, y, 1 + (x * 7 + y * 13) % 250);
    }
    return sheet;
}

static void save_sheet(const char *name, BITMAP *sheet)
{
    PALETTE pal;
    // Dividing by 4 brings 0 to 255 into Allegro's range of 0 to 63.
    for (int i = 0; i < 256; i++)
        pal[i].r = pal[i].g = pal[i].b = (unsigned char)(i / 4);
    // A failed assertion returns from this helper only, not from the test that called it.
    ASSERT_EQ(save_pcx(name, sheet, pal), 0);
}

// Compares a frame with the part of the sheet whose top left corner is (sx, sy), and stops at the
// first difference.
static bool frame_matches_sheet(BITMAP *frame, BITMAP *sheet, int sx, int sy)
{
    for (int y = 0; y < frame->h; y++) {
        for (int x = 0; x < frame->w; x++) {
            // Past the sheet's edge the frame must hold 0. For a sheet 200 wide, frame 9 starts at
            // 189, so its columns 11 to 20 are expected empty.
            int expected = (sx + x < sheet->w && sy + y < sheet->h) ? getpixel(sheet, sx + x, sy + y) : 0;
            if (getpixel(frame, x, y) != expected)
                return false;
        }
    }
    return true;
}

class Sprites : public ::testing::Test {
protected:
    void SetUp() override { reset_program_state(); }
};

TEST_F(Sprites, MonthSheetIsCutFourCellsARowLeftToRightThenDown)
{
    // Larger than its grid: the extra pixels are ignored.
    BITMAP *sheet = make_pattern_sheet(240, 90);
    save_sheet("fontgonm.pcx", sheet);
    // Values left in the record beforehand, so that the zeros checked below prove the load resets
    // it.
    sprite_objects[1].x = 50;
    sprite_objects[1].frame = 3;

    ASSERT_TRUE(load_sprite_object(1));
    const SpriteObject &obj = sprite_objects[1];
    EXPECT_TRUE(obj.loaded);
    EXPECT_EQ(obj.x, 0);
    EXPECT_EQ(obj.y, 0);
    EXPECT_EQ(obj.frame, 0);
    EXPECT_EQ(obj.frame_w, 56);
    EXPECT_EQ(obj.frame_h, 27);

    EXPECT_TRUE(frame_matches_sheet(obj.frames[0], sheet, 0, 0));
    // Three cells of 56 to the right is 168; frame 4 then starts the second row at 27, and frame
    // 11 ends the third at 54.
    EXPECT_TRUE(frame_matches_sheet(obj.frames[3], sheet, 168, 0));
    EXPECT_TRUE(frame_matches_sheet(obj.frames[4], sheet, 0, 27)) << "May";
    EXPECT_TRUE(frame_matches_sheet(obj.frames[11], sheet, 168, 54)) << "December";
    for (int i = 0; i < 12; i++) {
        ASSERT_NE(obj.frames[i], nullptr);
        EXPECT_EQ(obj.frames[i]->w, 56);
        EXPECT_EQ(obj.frames[i]->h, 27);
        EXPECT_TRUE(frame_matches_sheet(obj.frames[i], sheet, 56 * (i % 4), 27 * (i / 4))) << i;
    }
    // Twelve months fill entries 0 to 11, and the entry after them stays null.
    EXPECT_EQ(obj.frames[12], nullptr);
    destroy_bitmap(sheet);
}

TEST_F(Sprites, SheetSmallerThanItsGridLoadsWithTheMissingPixelsCleared)
{
    BITMAP *sheet = make_pattern_sheet(200, 20);  // the grid needs 210x27
    save_sheet("fontare0.pcx", sheet);
    ASSERT_TRUE(load_sprite_object(2));
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(frame_matches_sheet(sprite_objects[2].frames[i], sheet, 21 * i, 0)) << i;
    // One pixel for each missing side: column 20 of frame 9 is sheet column 209, beyond the width
    // of 200, and row 24 of frame 0 is beyond the height of 20.
    EXPECT_EQ(getpixel(sprite_objects[2].frames[9], 20, 5), 0);
    EXPECT_EQ(getpixel(sprite_objects[2].frames[0], 3, 24), 0);
    destroy_bitmap(sheet);
}

TEST_F(Sprites, SecondLoadOfALoadedObjectChangesNothing)
{
    BITMAP *sheet = make_pattern_sheet(27, 6);
    save_sheet("lights.pcx", sheet);
    ASSERT_TRUE(load_sprite_object(6));
    SpriteObject &obj = sprite_objects[6];
    // Unlike the values a load leaves, so a second load that reset the record would show.
    obj.x = 120;
    obj.y = 40;
    obj.frame = 2;
    BITMAP *frame0 = obj.frames[0];

    remove("lights.pcx");  // a reload would now fail
    EXPECT_TRUE(load_sprite_object(6));
    EXPECT_EQ(obj.x, 120);
    EXPECT_EQ(obj.y, 40);
    EXPECT_EQ(obj.frame, 2);
    // The same pointer, not just equal pixels: frames must not be made anew while others may hold
    // them.
    EXPECT_EQ(obj.frames[0], frame0);
    destroy_bitmap(sheet);
}

TEST_F(Sprites, MissingOrBrokenSheetLeavesTheObjectUnloadedAtZero)
{
    write_file("error.pcx", "this is not a picture");
    static const int IDS[] = {6, 7};  // lights.pcx is missing, error.pcx broken
    for (int id : IDS) {
        // A failed load must clear these too, not leave the record as it was.
        sprite_objects[id].x = 9;
        sprite_objects[id].frame = 1;
        EXPECT_FALSE(load_sprite_object(id)) << id;
        EXPECT_FALSE(sprite_objects[id].loaded);
        EXPECT_EQ(sprite_objects[id].x, 0);
        EXPECT_EQ(sprite_objects[id].frame, 0);

        clear_to_color(back_buffer, 5);
        // A place well inside the back buffer, where anything drawn would replace colour 5.
        sprite_objects[id].x = 100;
        sprite_objects[id].y = 100;
        draw_sprite_object(id);
        EXPECT_EQ(getpixel(back_buffer, 100, 100), 5);
    }
}

// A solid 21x27 digit frame of colour 9 with a transparent pixel at (1, 1).
class SpriteDrawing : public Sprites {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the reset has to be called here, before the
        // sheet is loaded.
        Sprites::SetUp();
        BITMAP *sheet = create_bitmap(210, 27);
        clear_to_color(sheet, 9);
        // One hole in each of the ten cells, at the same place, so the expected counts hold for
        // any frame.
        for (int i = 0; i < 10; i++)
            putpixel(sheet, 21 * i + 1, 1, 0);
        save_sheet("fontgon0.pcx", sheet);
        destroy_bitmap(sheet);
        ASSERT_TRUE(load_sprite_object(0));
        // Background 3 differs from the ink's 9, which lets marked_pixels tell them apart.
        clear_to_color(back_buffer, 3);
    }

    // Counts the pixels of colour 9 in the whole back buffer, which is the visible area of the
    // sprite less its hole.
    static int marked_pixels()
    {
        int n = 0;
        for (int y = 0; y < 200; y++) {
            for (int x = 0; x < 320; x++)
                n += getpixel(back_buffer, x, y) == 9;
        }
        return n;
    }
};

TEST_F(SpriteDrawing, DrawsOnlyWithinTheBoundsAndFrames)
{
    struct Case {
        int x, y, frame;
        int pixels;  // marked pixels left in the back buffer
    };
    // A full frame is 21 * 27 less the hole, 566. The hole counts only where it shows: at x -20
    // just column 20 is left, all 27 pixels solid, while at x 300 columns 0 to 19 show and 540
    // becomes 539. At y -26 only the last row of 21 is left. A rejected draw and one clipped away
    // entirely both give 0.
    static const Case CASES[] = {
        {100, 100, 0, 21 * 27 - 1},
        {-21, 50, 0, 0},     // passes the tests, lies wholly off the left edge
        {-20, 50, 0, 27},    // one column shows
        {-22, 50, 0, 0},     // rejected before the draw
        {320, 50, 0, 0},     // passes, off the right edge
        {321, 50, 0, 0},
        {300, 50, 0, 20 * 27 - 1},
        {50, -27, 0, 0},
        {50, -26, 0, 21},
        {50, -28, 0, 0},
        {50, 200, 0, 0},
        {50, 201, 0, 0},
        {50, 190, 0, 21 * 10 - 1},
        {100, 100, 9, 21 * 27 - 1},
        {100, 100, 10, 0},   // one past the last frame
        {100, 100, -1, 0},   // negative frames are out of range as unsigned
    };
    for (const Case &c : CASES) {
        // Cleared for each case, or the pixels of the previous draw would be counted again.
        clear_to_color(back_buffer, 3);
        sprite_objects[0].x = c.x;
        sprite_objects[0].y = c.y;
        sprite_objects[0].frame = c.frame;
        draw_sprite_object(0);
        EXPECT_EQ(marked_pixels(), c.pixels) << "x " << c.x << " y " << c.y << " frame " << c.frame;
        // Clipping must not move the stored position, even when the sprite hangs over an edge.
        EXPECT_EQ(sprite_objects[0].x, c.x) << "the draw changed the record";
    }
}

TEST_F(SpriteDrawing, ColourZeroLetsTheBackgroundShowThrough)
{
    sprite_objects[0].x = 40;
    sprite_objects[0].y = 60;
    // Draws frame 0, which the load in SetUp selected; its hole at (1, 1) lands on (41, 61).
    draw_sprite_object(0);
    EXPECT_EQ(getpixel(back_buffer, 41, 61), 3);
    EXPECT_EQ(getpixel(back_buffer, 40, 60), 9);
}

TEST_F(SpriteDrawing, ObjectThatWasNeverLoadedDrawsNothing)
{
    // SetUp loads object 0 alone, so object 4 has a valid place but no frames.
    sprite_objects[4].x = 10;
    sprite_objects[4].y = 10;
    draw_sprite_object(4);
    EXPECT_EQ(marked_pixels(), 0);
    EXPECT_EQ(getpixel(back_buffer, 10, 10), 3);
}

// Frames whose ink sits inside a transparent margin, drawn at places where
// the back buffer clips them: every pixel must be what a masked copy of the
// whole frame gives.
TEST_F(Sprites, FramesWithTransparentMarginsDrawExactlyTheirPixels)
{
    BITMAP *sheet = create_bitmap(210, 27);
    clear_to_color(sheet, 0);
    for (int i = 0; i < 9; i++) {  // frame 9 stays empty
        // The margins differ from frame to frame: frame 0 has ink in columns 4 to 14 and rows 3 to
        // 19, frame 7 in columns 6 to 15 and rows 4 to 22. The test inside leaves holes within the
        // ink as well.
        for (int y = 3 + i % 3; y < 20 + i % 4; y++)
            for (int x = 4 + i % 5; x < 15 + i % 3; x++)
                if ((x * 7 + y * 3 + i) % 4 != 0)
                    putpixel(sheet, 21 * i + x, y, 1 + (x * 11 + y * 5 + i * 17) % 250);
    }
    save_sheet("fontgon0.pcx", sheet);
    ASSERT_TRUE(load_sprite_object(0));

    // The places cut the frame at each edge and at two corners. At (-15, -10) frame 0 still
    // overlaps the screen, but its ink ends at x -1, so nothing of it may appear.
    static const int PLACES[][2] = {{100, 80}, {-10, 50}, {-15, -10}, {310, 190}, {305, 20}, {150, 185}, {0, 0}};
    BITMAP *expected = create_bitmap(320, 200);
    // Includes the empty frame 9, which must leave the background untouched.
    for (int frame = 0; frame < 10; frame++) {
        for (const auto &p : PLACES) {
            clear_to_color(back_buffer, 3);
            clear_to_color(expected, 3);
            for (int y = 0; y < 27; y++)
                for (int x = 0; x < 21; x++) {
                    int c = getpixel(sheet, 21 * frame + x, y);
                    // The expected picture is built from the sheet in memory; putpixel drops what
                    // lies outside the bitmap, so no edge test is needed here.
                    if (c != 0)
                        putpixel(expected, p[0] + x, p[1] + y, c);
                }
            sprite_objects[0].x = p[0];
            sprite_objects[0].y = p[1];
            sprite_objects[0].frame = frame;
            draw_sprite_object(0);
            EXPECT_EQ(pixels_differing(back_buffer, expected), 0)
                << "frame " << frame << " at " << p[0] << "," << p[1];
        }
    }
    destroy_bitmap(expected);
    destroy_bitmap(sheet);
}
