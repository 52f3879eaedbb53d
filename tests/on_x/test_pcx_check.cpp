// Pictures are checked before Allegro's loader, which trusts their headers:
// the least size and a missing file, on pictures Allegro writes, and the
// sprite sheets and the panel picture that are refused as they load. The
// lies a header can tell are in tests/no_x/test_pcx_check_headers.cpp.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "panel/panel.h"
#include "sprites/pcx_check.h"
#include "sprites/sprites.h"
#include "fixture.h"

static std::string valid_pcx(int w, int h)
{
    BITMAP *b = create_bitmap(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            putpixel(b, x, y, (x * 3 + y) & 255);
    PALETTE pal;
    for (int i = 0; i < 256; i++)
        pal[i].r = pal[i].g = pal[i].b = (unsigned char)(i / 4);
    save_pcx("made.pcx", b, pal);
    destroy_bitmap(b);
    return read_file("made.pcx");
}

static void put_u16(std::string &s, size_t at, unsigned v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)(v >> 8);
}

TEST(PcxCheck, SizeBelowTheMinimumAndMissingFilesAreRefusedWithAReason)
{
    write_file("small.pcx", valid_pcx(319, 200));
    char why[160];
    EXPECT_FALSE(check_pcx_file("small.pcx", 320, 200, true, why, sizeof why));
    EXPECT_STREQ(why, "it is 319x200; at least 320x200 is needed");
    EXPECT_TRUE(check_pcx_file("small.pcx", 1, 1, false, why, sizeof why));
    EXPECT_FALSE(check_pcx_file("absent.pcx", 1, 1, false, why, sizeof why));
    EXPECT_STREQ(why, "the file is missing");
}

TEST(PcxCheck, SheetWithAHugeHeaderIsAbsentAndTheOthersLoad)
{
    reset_program_state();
    std::string sheet = valid_pcx(210, 27);
    write_file("fontgon0.pcx", sheet);
    put_u16(sheet, 8, 19999);
    put_u16(sheet, 10, 19999);
    put_u16(sheet, 66, 20000);
    write_file("fontare0.pcx", sheet);
    EXPECT_TRUE(load_sprite_object(0));
    EXPECT_FALSE(load_sprite_object(2));
    EXPECT_FALSE(sprite_objects[2].loaded);
}

TEST(PcxCheck, PanelPictureThatCannotBeUsedLeavesNoBitmapAndAReason)
{
    write_file("timepanl.pcx", valid_pcx(320, 199));
    load_time_panel();
    EXPECT_EQ(panel_picture(), nullptr);
    EXPECT_STREQ(panel_load_error(), "it is 320x199; at least 320x200 is needed");
    write_file("timepanl.pcx", valid_pcx(400, 240));
    load_time_panel();
    ASSERT_NE(panel_picture(), nullptr);
    EXPECT_EQ(panel_picture()->w, 400);
}
