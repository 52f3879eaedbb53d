// The window's scale rules: the default scale and full screen's.
#include <gtest/gtest.h>

#include "video/window.h"

// Checks both scale rules on a table of monitor sizes: at 1920x1080 a 200-row picture goes twice
// into half the height, 540, and five times into 1080.
struct ScaleCase {
    int w, h;
    int windowed, full;
};

// Windowed, only the height counts: 1024x3000 gives 7, though full screen gets 3 from the width.
// The windowed scale stops at 16, and neither falls below 1.
static const ScaleCase SCALES[] = {
    {640, 480, 1, 2},     {800, 600, 1, 2},      {1280, 720, 1, 3},     {1920, 1080, 2, 5},
    {2560, 1440, 3, 7},   {2560, 1600, 4, 8},    {3840, 2160, 5, 10},   {320, 200, 1, 1},
    {300, 150, 1, 1},     {1024, 3000, 7, 3},    {20000, 8000, 16, 40},
};

TEST(Scale, WindowedAtMostHalfTheMonitorsHeightFullScreenTheLargestThatFits)
{
    for (const ScaleCase &c : SCALES) {
        MonitorArea m = {0, 0, c.w, c.h};
        EXPECT_EQ(default_scale(m), c.windowed) << c.w << "x" << c.h;
        EXPECT_EQ(fullscreen_scale(m), c.full) << c.w << "x" << c.h;
    }
}
