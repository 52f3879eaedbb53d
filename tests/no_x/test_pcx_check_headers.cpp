// Pictures are checked before Allegro's loader, which trusts their headers:
// each lie told in the header of the committed panel picture (320x200, 256
// colours with the palette at the end, as Allegro's save_pcx wrote it for
// the art generator) is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shared/fixture.h"
#include "sprites/pcx_check.h"

// Takes the good panel picture, changes its bytes in one way for each case, writes the result to
// case.pcx and compares the checker's verdict with the expected one. Numbers in a PCX header are
// 16 bits wide, low byte first, and are written that way here.
static void put_u16(std::string &s, size_t at, unsigned v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)(v >> 8);
}

struct HeaderCase {
    const char *what;
    // Works on the whole file's bytes, so it can shorten the file as well as alter its header.
    std::function<void(std::string &)> change;
    bool usable;
};

TEST(PcxCheck, HeadersThatLieAreRefusedBeforeTheLoader)
{
    // Offsets 8 and 10 hold the last column and row, so 4095 means 4,096 pixels when the first is
    // 0; offset 66 holds the bytes a line. The palette is 768 bytes, 3 for each of 256 colours,
    // with a marker byte before it, hence 769 from the end.
    const HeaderCase CASES[] = {
        {"a good picture", [](std::string &) {}, true},
        {"empty", [](std::string &s) { s.clear(); }, false},
        {"a header cut short", [](std::string &s) { s.resize(100); }, false},
        {"not a PCX", [](std::string &s) { s[0] = 'B'; }, false},
        {"not run-length coded", [](std::string &s) { s[2] = 0; }, false},
        {"4 bits per pixel", [](std::string &s) { s[3] = 4; }, false},
        {"three planes (true colour)", [](std::string &s) { s[65] = 3; }, false},
        {"20,000 x 20,000 pixels", [](std::string &s) { put_u16(s, 8, 19999); put_u16(s, 10, 19999); put_u16(s, 66, 20000); }, false},
        {"4,096 pixels a side in a small file", [](std::string &s) { put_u16(s, 8, 4095); put_u16(s, 10, 4095); put_u16(s, 66, 4096); }, false},
        {"a side past the bound", [](std::string &s) { put_u16(s, 8, 4096); put_u16(s, 66, 4098); }, false},
        {"xmax before xmin", [](std::string &s) { put_u16(s, 4, 400); }, false},
        {"fewer bytes a line than pixels", [](std::string &s) { put_u16(s, 66, 10); }, false},
        {"pixel data cut short", [](std::string &s) { s.resize(s.size() / 3); }, false},
        {"no palette at the end", [](std::string &s) { s[s.size() - 769] = 0; }, false},
    };
    copy_asset("timepanl.pcx");
    const std::string panel = read_file("timepanl.pcx");
    // The changes index into the bytes, so an empty picture must stop the test here.
    ASSERT_FALSE(panel.empty());
    for (const HeaderCase &c : CASES) {
        // A fresh copy each time, so no change carries over to the next case.
        std::string bytes = panel;
        c.change(bytes);
        write_file("case.pcx", bytes);
        // Starts empty, so text found after a refusal must come from the checker.
        char why[160] = "";
        EXPECT_EQ(check_pcx_file("case.pcx", 320, 200, true, why, sizeof why), c.usable) << c.what;
        if (!c.usable) {
            EXPECT_NE(why[0], '\0') << c.what;
        }
    }
}
