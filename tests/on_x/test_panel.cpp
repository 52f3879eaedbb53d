// Panel composition, checked pixel for pixel against a picture built here
// from the table of read-out positions and the sheets' cells.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "sprites/sprites.h"
#include "fixture.h"
#include "timekeeping/tick.h"

// The place in this table is the number of the sprite object that loads the file, and the same
// number indexes the four tables below. 0, 2 and 4 hold digits, 1, 3 and 5 month names, 6 the
// lights and 7 the error picture, so the order must stay that of sprite_objects.
static const char *const SHEET_FILES[8] = {
    "fontgon0.pcx", "fontgonm.pcx", "fontare0.pcx", "fontarem.pcx",
    "fontwer0.pcx", "fontwerm.pcx", "lights.pcx", "error.pcx",
};
// These are the exact sizes of the grids: for the months, four cells of 56 make 224 across and
// three rows of 27 make 81 down.
static const int SHEET_W[8] = {210, 224, 210, 224, 210, 224, 27, 100};
static const int SHEET_H[8] = {27, 81, 27, 81, 27, 81, 6, 27};
static const int CELL_W[8] = {21, 56, 21, 56, 21, 56, 9, 100};
static const int CELL_H[8] = {27, 27, 27, 27, 27, 27, 6, 27};
static const int CELLS_PER_ROW[8] = {10, 4, 10, 4, 10, 4, 3, 1};

// Where each row's read-outs go: x of every character, y of the row, and
// the lights' places.
struct RowLayout {
    // Indices into the sheet tables above, not positions.
    int digits_obj, month_obj;
    int month_x;
    int y;
    // Digits are 21 pixels wide but stand 19 apart within a group, so neighbours overlap by two
    // columns and the order of drawing shows in the picture.
    int day_x[2], year_x[4], hour_x[2], minute_x[2];
    // A single light goes to am_y or pm_y; the colon is two lights, one above the other at
    // colon_x.
    int light_x, am_y, pm_y;
    int colon_x, colon_y[2];
};
static const RowLayout LAYOUT[3] = {
    {0, 1, 13, 26, {77, 96}, {126, 145, 164, 183}, {219, 238}, {267, 286}, 204, 30, 43, 257, {33, 43}},
    {2, 3, 7, 87, {73, 92}, {122, 141, 160, 179}, {215, 234}, {263, 282}, 200, 91, 104, 253, {94, 104}},
    {4, 5, 5, 151, {71, 90}, {120, 139, 158, 177}, {213, 232}, {261, 280}, 198, 155, 168, 251, {158, 168}},
};

// Patterned sheets and panel, with transparent holes in the sheets, so that
// a cell taken from the wrong sheet or the wrong place shows.
static int sheet_pixel(int sheet, int x, int y)
{
    // Masked drawing skips colour 0, so the panel has to show through along these diagonals.
    if ((x + y) % 5 == 0)
        return 0;
    // The result stays within 1 to 250, so holes come from the test above alone. The sheet number
    // shifts the pattern: at (1, 0) sheet 0 has 8 and sheet 1 has 39.
    return 1 + (sheet * 31 + x * 7 + y * 13) % 250;
}

class Panel : public ::testing::Test {
protected:
    // Null until SetUp reads the files back: gtest runs TearDown even when an assertion ends SetUp
    // early, and destroy_bitmap ignores a null pointer.
    BITMAP *sheets[8] = {};
    BITMAP *panel = nullptr;

    void SetUp() override
    {
        reset_program_state();
        PALETTE pal;
        // Allegro's palette components run from 0 to 63. The multipliers keep the channels apart,
        // so a swap would show: entry 10 is red 10, green 30, blue 6.
        for (int i = 0; i < 256; i++) {
            pal[i].r = (unsigned char)(i % 64);
            pal[i].g = (unsigned char)((i * 3) % 64);
            pal[i].b = (unsigned char)((i * 7) % 64);
        }
        for (int s = 0; s < 8; s++) {
            BITMAP *b = create_bitmap(SHEET_W[s], SHEET_H[s]);
            for (int y = 0; y < b->h; y++)
                for (int x = 0; x < b->w; x++)
                    putpixel(b, x, y, sheet_pixel(s, x, y));
            ASSERT_EQ(save_pcx(SHEET_FILES[s], b, pal), 0);
            destroy_bitmap(b);
        }
        BITMAP *p = create_bitmap(320, 200);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                putpixel(p, x, y, 1 + (x / 3 + y * 5) % 200);
        ASSERT_EQ(save_pcx("timepanl.pcx", p, pal), 0);
        destroy_bitmap(p);

        // The expected picture is built from the files as read back, not from
        // what the code under test loaded.
        PALETTE unused;
        for (int s = 0; s < 8; s++)
            sheets[s] = load_pcx(SHEET_FILES[s], unused);
        panel = load_pcx("timepanl.pcx", unused);
        // Has to follow the saves above, since it loads the same files.
        load_panel_and_sprites();
    }

    void TearDown() override
    {
        for (BITMAP *b : sheets)
            destroy_bitmap(b);
        destroy_bitmap(panel);
    }

    // Copies one cell pixel by pixel, leaving out colour 0 and whatever falls off the 320x200
    // picture. A cell number outside the sheet draws nothing, which is how a month_cell of -1
    // gives a row without a month name.
    void put_cell(BITMAP *into, int s, int cell, int x, int y)
    {
        int cells = CELLS_PER_ROW[s] * (SHEET_H[s] / CELL_H[s]);
        if (s == 1 || s == 3 || s == 5)
            cells = 12;
        if (cell < 0 || cell >= cells)
            return;
        // Cells count left to right, then down: month cell 6 is column 2 of row 1, at (112, 27).
        int sx = CELL_W[s] * (cell % CELLS_PER_ROW[s]);
        int sy = CELL_H[s] * (cell / CELLS_PER_ROW[s]);
        for (int dy = 0; dy < CELL_H[s]; dy++) {
            for (int dx = 0; dx < CELL_W[s]; dx++) {
                int c = getpixel(sheets[s], sx + dx, sy + dy);
                int px = x + dx, py = y + dy;
                // The edge test matters for three-digit minutes: in the top row the third digit
                // starts at 305 and would reach 325.
                if (c != 0 && px >= 0 && px < 320 && py >= 0 && py < 200)
                    putpixel(into, px, py, c);
            }
        }
    }

    // Places one digit cell per character, at xs while it lasts and then 19 pixels further for
    // each extra character. Day 255 in the top row goes to 77, 96 and 115.
    void put_text(BITMAP *into, int s, const std::string &text, const int *xs, int count, int y)
    {
        for (size_t i = 0; i < text.size(); i++) {
            // A fifth year digit goes one pitch past the fourth.
            int x = (int)i < count ? xs[i] : xs[count - 1] + 19 * ((int)i - count + 1);
            put_cell(into, s, text[i] - '0', x, y);
        }
    }
};

// A slot and how its row must read.
struct RowCase {
    const char *what;
    PanelTime t;
    // Counted from 0, so December is 11.
    int month_cell;  // -1: no month name
    const char *day, *year, *hour, *minute;
    bool pm;
};

// The hours pin down the twelve-hour rule: 0 reads 12, anything above 12 has 12 taken off without
// a further wrap (30 reads 18, 255 reads 243), and pm holds from 12 up. Years are padded to four
// digits, the other numbers to two.
static const RowCase ROW_CASES[] = {
    {"an evening", {12, 31, 1999, 23, 59}, 11, "31", "1999", "11", "59", true},
    {"midnight", {1, 1, 2000, 0, 0}, 0, "01", "2000", "12", "00", false},
    {"noon", {6, 15, 2024, 12, 30}, 5, "15", "2024", "12", "30", true},
    {"one in the afternoon", {7, 4, 1776, 13, 5}, 6, "04", "1776", "01", "05", true},
    {"eleven in the morning", {5, 7, 5, 11, 9}, 4, "07", "0005", "11", "09", false},
    {"a five-digit year", {3, 9, 10000, 1, 2}, 2, "09", "10000", "01", "02", false},
    {"the largest year", {9, 30, 65535, 22, 10}, 8, "30", "65535", "10", "10", true},
    {"month 0", {0, 0, 2031, 4, 12}, -1, "00", "2031", "04", "12", false},
    {"month 13 and an hour past 23", {13, 45, 1993, 30, 61}, -1, "45", "1993", "18", "61", true},
    {"every byte 0xFF", {255, 255, 65535, 255, 255}, -1, "255", "65535", "243", "255", true},
};

// Ten times, two blink states and two error states make 40 pictures, each compared in full.
TEST_F(Panel, RowsMatchTheTableForEverySlotBlinkStateAndErrorHold)
{
    BITMAP *expected = create_bitmap(320, 200);
    for (const RowCase &c : ROW_CASES) {
        for (int blink = 0; blink <= 1; blink++) {
            for (int error = 0; error <= 1; error++) {
                // All three slots get the same time, so the rows can differ only by their sheets
                // and places.
                for (int slot = 0; slot < 3; slot++)
                    set_slot_time(&test_frame.slots, slot, c.t);
                set_blink_flag((uint8_t)blink);
                draw_panel_background();
                draw_time_rows(test_frame.slots, error != 0);

                // The whole panel is copied first, which also wipes the picture expected in the
                // round before.
                blit(panel, expected, 0, 0, 0, 0, 320, 200);
                for (int r = 0; r < 3; r++) {
                    const RowLayout &L = LAYOUT[r];
                    // The error picture replaces the entire top row, lights and colon included;
                    // the other two rows are still drawn.
                    if (r == 0 && error) {
                        put_cell(expected, 7, 0, 13, 26);
                        continue;
                    }
                    put_cell(expected, L.month_obj, c.month_cell, L.month_x, L.y);
                    // The order decides what covers what. For hour 255 the third digit stands at
                    // 257 in the top row, and the minutes and the colon drawn after it go over it.
                    put_text(expected, L.digits_obj, c.day, L.day_x, 2, L.y);
                    put_text(expected, L.digits_obj, c.year, L.year_x, 4, L.y);
                    put_text(expected, L.digits_obj, c.hour, L.hour_x, 2, L.y);
                    put_text(expected, L.digits_obj, c.minute, L.minute_x, 2, L.y);
                    put_cell(expected, 6, r, L.light_x, c.pm ? L.pm_y : L.am_y);
                    // A flag of 0 shows the colon and 1 hides it; the AM or PM light does not
                    // blink.
                    if (!blink) {
                        put_cell(expected, 6, r, L.colon_x, L.colon_y[0]);
                        put_cell(expected, 6, r, L.colon_x, L.colon_y[1]);
                    }
                }

                // Counting goes on past the first difference, but only that one's place is kept:
                // the leftmost on the topmost differing line.
                int wrong = 0, first_x = -1, first_y = -1;
                for (int y = 0; y < 200; y++) {
                    for (int x = 0; x < 320; x++) {
                        if (getpixel(back_buffer, x, y) != getpixel(expected, x, y)) {
                            if (wrong++ == 0) {
                                first_x = x;
                                first_y = y;
                            }
                        }
                    }
                }
                EXPECT_EQ(wrong, 0) << c.what << ", blink " << blink << ", error " << error
                                    << ": first wrong pixel at " << first_x << "," << first_y;
            }
        }
    }
    destroy_bitmap(expected);
}

TEST_F(Panel, MissingLightsSheetLeavesOnlyTheLightsOut)
{
    // Load again without lights.pcx.
    reset_program_state();
    // The reset has to come before the load, because a sprite object that is already loaded is not
    // read again.
    remove("lights.pcx");
    load_panel_and_sprites();
    EXPECT_FALSE(sprite_objects[6].loaded);

    for (int slot = 0; slot < 3; slot++)
        set_slot_time(&test_frame.slots, slot, PanelTime{4, 17, 1993, 8, 12});
    draw_panel_background();
    draw_time_rows(test_frame.slots, false);

    BITMAP *expected = create_bitmap(320, 200);
    blit(panel, expected, 0, 0, 0, 0, 320, 200);
    // April is cell 3. Neither the AM light nor the colon is expected, so the blink flag need not
    // be set here.
    for (int r = 0; r < 3; r++) {
        const RowLayout &L = LAYOUT[r];
        put_cell(expected, L.month_obj, 3, L.month_x, L.y);
        put_text(expected, L.digits_obj, "17", L.day_x, 2, L.y);
        put_text(expected, L.digits_obj, "1993", L.year_x, 4, L.y);
        put_text(expected, L.digits_obj, "08", L.hour_x, 2, L.y);
        put_text(expected, L.digits_obj, "12", L.minute_x, 2, L.y);
    }
    EXPECT_EQ(pixels_differing(back_buffer, expected), 0);
    destroy_bitmap(expected);
}

TEST_F(Panel, PaletteOfThePanelPictureBecomesTheDisplayPalette)
{
    // load_pcx only fills in the palette it is given and does not set the display's, so reading
    // the file here cannot make the comparison pass by itself.
    PALETTE file_pal, shown;
    BITMAP *b = load_pcx("timepanl.pcx", file_pal);
    destroy_bitmap(b);
    get_palette(shown);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(shown[i].r, file_pal[i].r) << i;
        EXPECT_EQ(shown[i].g, file_pal[i].g) << i;
        EXPECT_EQ(shown[i].b, file_pal[i].b) << i;
    }
}

TEST_F(Panel, PresentFrameAndBarePanelReachTheScreen)
{
    set_slot_time(&test_frame.slots, 0, PanelTime{4, 17, 1993, 8, 12});
    draw_panel_background();
    draw_time_rows(test_frame.slots, false);
    present_frame();
    EXPECT_EQ(pixels_differing(screen, back_buffer), 0);

    // The bare panel is compared with the picture file as read back, so read-outs left over from
    // the frame before would count as differences.
    show_bare_panel();
    EXPECT_EQ(pixels_differing(screen, panel), 0);
}

TEST_F(Panel, FrameAfterTheBarePanelReachesTheScreenEvenWhenUnchanged)
{
    // Frames equal to the one on the screen are not sent again; whatever
    // else drew on the screen in between must not be mistaken for it.
    set_slot_time(&test_frame.slots, 0, PanelTime{4, 17, 1993, 8, 12});
    draw_panel_background();
    draw_time_rows(test_frame.slots, false);
    present_frame();
    present_frame();
    // Changes the screen but not the back buffer. The next present_frame gets the same frame as
    // before and must send it all the same.
    show_bare_panel();
    present_frame();
    EXPECT_EQ(pixels_differing(screen, back_buffer), 0);

    // A frame that differs in one pixel is shown.
    putpixel(back_buffer, 319, 199, getpixel(back_buffer, 319, 199) ^ 1);
    // The changed pixel is the bottom right corner, the last one a comparison by rows would reach;
    // flipping its lowest bit turns colour 102 into 103.
    present_frame();
    EXPECT_EQ(getpixel(screen, 319, 199), getpixel(back_buffer, 319, 199));
}
