// The dialogue's text screen: Allegro's own font standing in for a font
// file that cannot be used. The font files and how text fills the 80x25
// cells are in tests/no_x/test_textscreen_cells.cpp.
#include <allegro.h>
#include <gtest/gtest.h>

#include "video/textscreen.h"
#include "fixture.h"

TEST(TextFont, AllegrosOwnFontStandsInWithEachRowTwice)
{
    use_builtin_text_font();
    const unsigned char *a = text_glyph('A');
    int ink = 0;
    for (int y = 0; y < CELL_H; y += 2) {
        EXPECT_EQ(a[y], a[y + 1]);
        ink += a[y] != 0;
    }
    EXPECT_GT(ink, 3);
}
