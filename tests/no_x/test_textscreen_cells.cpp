// The dialogue's text screen: the font file, and how text fills the 80x25
// cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared/fixture.h"
#include "app/dialogue.h"
#include "video/textscreen.h"

// A PSF1 font of 256 glyphs of 16 rows; glyph g is filled with the byte g,
// so a glyph tells which one it is. `table` is the Unicode table, if any.
static std::string psf1(int mode, const std::string &table = "", int height = 16, int glyphs = 256)
{
    std::string f = {'\x36', '\x04', (char)mode, (char)height};
    for (int g = 0; g < glyphs; g++)
        f += std::string((size_t)height, (char)g);
    return f + table;
}

// One Unicode table entry: the characters (16-bit, low byte first) and the
// end mark.
static std::string entry(std::initializer_list<unsigned> chars)
{
    std::string e;
    for (unsigned c : chars) {
        e += (char)(c & 0xFF);
        e += (char)(c >> 8);
    }
    return e + "\xFF\xFF";
}

static int glyph_number(char c)
{
    const unsigned char *g = text_glyph(c);
    for (int y = 1; y < CELL_H; y++) {
        if (g[y] != g[0])
            return -1;
    }
    return g[0];
}

TEST(TextFont, TheUnicodeTableChoosesEachCharactersGlyph)
{
    // Glyph 0 is 'A', glyph 1 is 'B' and 'b', glyph 2 is '?', glyph 3 is a
    // sequence that begins with 'C' (not 'C' itself); the rest have no entry.
    std::string table = entry({'A'}) + entry({'B', 'b'}) + entry({'?'}) + entry({0xFFFE, 'C', 0x301});
    for (int g = 4; g < 256; g++)
        table += entry({});
    write_file("font.psf", psf1(0x02, table));
    ASSERT_TRUE(load_text_font("font.psf"));
    EXPECT_EQ(glyph_number('A'), 0);
    EXPECT_EQ(glyph_number('B'), 1);
    EXPECT_EQ(glyph_number('b'), 1);
    EXPECT_EQ(glyph_number('?'), 2);
    EXPECT_EQ(glyph_number('C'), 2);  // no glyph of its own: '?'
    EXPECT_EQ(glyph_number('z'), 2);
    EXPECT_EQ(glyph_number(' '), 0);  // blank: a space is blank whatever the font has
    for (int y = 0; y < CELL_H; y++)
        EXPECT_EQ(text_glyph(' ')[y], 0);
}

TEST(TextFont, WithoutATableGlyphsGoByCharacterCode)
{
    write_file("font.psf", psf1(0x00));
    ASSERT_TRUE(load_text_font("font.psf"));
    EXPECT_EQ(glyph_number('A'), 'A');
    EXPECT_EQ(glyph_number('~'), '~');
    write_file("font.psf", psf1(0x01, "", 16, 512));
    ASSERT_TRUE(load_text_font("font.psf"));
    EXPECT_EQ(glyph_number('Z'), 'Z');
}

TEST(TextFont, FilesThatAreNoUsableFontAreRefusedAndChangeNothing)
{
    write_file("good.psf", psf1(0x00));
    static const struct {
        const char *what;
        std::string bytes;
    } BAD[] = {
        {"empty", ""},
        {"a header only", std::string("\x36\x04\x00\x10", 4)},
        {"PSF version 2", std::string("\x72\xb5\x4a\x86", 4) + std::string(4096, '\0')},
        {"glyphs of 8 rows", psf1(0x00, "", 8)},
        {"one glyph short", psf1(0x00).substr(0, 4 + 255 * 16)},
        {"512 glyphs announced, 256 there", psf1(0x01)},
        {"over 64 KiB", psf1(0x00, std::string(70000, '\xFF'))},
    };
    for (const auto &c : BAD) {
        ASSERT_TRUE(load_text_font("good.psf"));
        write_file("bad.psf", c.bytes);
        EXPECT_FALSE(load_text_font("bad.psf")) << c.what;
        EXPECT_EQ(glyph_number('A'), 'A') << c.what;
    }
    EXPECT_FALSE(load_text_font("missing.psf"));
}

TEST(TextFont, TheCommittedFontHasEveryCharacterOfTheDialogue)
{
    copy_asset(TEXT_FONT_FILE);
    ASSERT_TRUE(load_text_font(TEXT_FONT_FILE));
    // Each printable character its own glyph, none of them '?' but '?'.
    const unsigned char *question = text_glyph('?');
    for (int c = 33; c < 127; c++) {
        if (c != '?') {
            EXPECT_NE(memcmp(text_glyph((char)c), question, CELL_H), 0) << (char)c;
        }
    }
}

static std::string row_text(int row)
{
    std::string s;
    for (int c = 0; c < TEXT_COLUMNS; c++)
        s += text_cell(c, row);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST(TextScreen, TheDialoguesTextsFillTheirRowsAndLeaveTheCursorAfterThePrompt)
{
    static const struct {
        const char *text;
        int rows;
        const char *last_row;
    } TEXTS[] = {
        {INTRO_TEXT, 23, "-- Press any key to start --"},
        {SOUND_MENU_TEXT, 6, "4) Sound Blaster 16"},
    };
    for (const auto &t : TEXTS) {
        text_clear();
        text_print(t.text);
        int column, row;
        text_cursor(&column, &row);
        EXPECT_EQ(row, t.rows - 1);
        EXPECT_EQ(column, (int)strlen(t.last_row));
        EXPECT_EQ(row_text(row), t.last_row);
        // Row by row, the text with its line ends.
        std::string shown;
        for (int r = 0; r < t.rows; r++)
            shown += row_text(r) + (r + 1 < t.rows ? "\n" : "");
        EXPECT_EQ(shown, t.text);
        EXPECT_EQ(row_text(t.rows), "");
    }
}

TEST(TextScreen, FullRowsGoOnInTheNextAndTheBottomScrolls)
{
    text_clear();
    std::string eighty(80, 'a');
    text_print((eighty + "b").c_str());
    EXPECT_EQ(row_text(0), eighty);
    EXPECT_EQ(row_text(1), "b");
    // A full row leaves the cursor at its end until the next character.
    text_clear();
    text_print(eighty.c_str());
    int column, row;
    text_cursor(&column, &row);
    EXPECT_EQ(column, 80);
    EXPECT_EQ(row, 0);

    text_clear();
    for (int i = 0; i < 26; i++)
        text_print((std::to_string(i) + "\n").c_str());
    // 26 line ends from the top: lines 0 and 1 went off the top.
    EXPECT_EQ(row_text(0), "2");
    EXPECT_EQ(row_text(23), "25");
    EXPECT_EQ(row_text(24), "");
    text_cursor(&column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 24);

    text_clear();
    EXPECT_EQ(row_text(0), "");
    text_cursor(&column, &row);
    EXPECT_EQ(column + row, 0);
}
