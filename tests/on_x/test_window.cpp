// The picture on the screen at a scale above 1, put there a row at a time.
#include <gtest/gtest.h>

#include <allegro.h>

#include "video/window.h"
#include "fixture.h"

enum { W = 320, H = 200, SCALE = 3 };

// Whether every pixel of the screen is the picture's, enlarged SCALE times.
static ::testing::AssertionResult screen_shows(BITMAP *picture)
{
    for (int y = 0; y < H * SCALE; y++) {
        for (int x = 0; x < W * SCALE; x++) {
            int want = getpixel(picture, x / SCALE, y / SCALE);
            int got = getpixel(screen, x, y);
            if (got != want)
                return ::testing::AssertionFailure() << "screen (" << x << ", " << y << ") is " << got
                                                     << ", the picture's (" << x / SCALE << ", " << y / SCALE
                                                     << ") " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Video, APictureThatChangesInSomeRowsIsShownWholeAtScaleThree)
{
    char why[256] = "";
    ASSERT_TRUE(open_panel_window(SCALE, false, why, sizeof why)) << why;
    ASSERT_EQ(SCREEN_W, W * SCALE);
    BITMAP *a = create_bitmap(W, H);
    BITMAP *b = create_bitmap(W, H);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            putpixel(a, x, y, (x * 7 + y * 13) & 0xFF);
    present_picture(a);
    EXPECT_TRUE(screen_shows(a));

    // The first and last rows, a band in the middle and one pixel at the
    // right end of a row: each must reach the screen, and the rows left as
    // they were must still be right.
    blit(a, b, 0, 0, 0, 0, W, H);
    hline(b, 0, 0, W - 1, 1);
    rectfill(b, 40, 90, 200, 95, 2);
    putpixel(b, W - 1, 150, 3);
    hline(b, 0, H - 1, W - 1, 4);
    present_picture(b);
    EXPECT_TRUE(screen_shows(b));
    EXPECT_EQ(pixels_differing(picture_on_screen(), b), 0);

    // And back: every changed row is put back.
    present_picture(a);
    EXPECT_TRUE(screen_shows(a));
    destroy_bitmap(a);
    destroy_bitmap(b);
}
