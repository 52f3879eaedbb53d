// A PC text screen in the program's window, for the dialogue when the
// program was started with no terminal: 80 columns by 25 rows of 8x16
// character cells (a 640x400 picture), light grey on black, in a VGA-style
// bitmap font, with a blinking cursor after the last character written.
// Keys come from Allegro's keyboard.
#pragma once

#include <cstddef>

enum {
    TEXT_COLUMNS = 80,
    TEXT_ROWS = 25,
    CELL_W = 8,
    CELL_H = 16,
    TEXT_SCREEN_W = TEXT_COLUMNS * CELL_W,
    TEXT_SCREEN_H = TEXT_ROWS * CELL_H,
};

// The font, a PSF (version 1) console font of 8x16 glyphs, read from the
// current directory as the other assets are.
extern const char TEXT_FONT_FILE[];

// The palette indices of the text screen: the black of the screen and of
// the border, and the light grey of the characters and the cursor.
enum { TEXT_BLACK = 0, TEXT_GREY = 7 };

// Reads a PSF font into the glyph table; characters the font has no glyph
// for show as '?'. False, with the table left as it was, when the file is
// missing or not a PSF font of 8x16 glyphs whose sizes agree with its length.
bool load_text_font(const char *name);

// Fills the glyph table from Allegro's own 8x8 font, each row drawn twice.
// Needs allegro_init.
void use_builtin_text_font();

// Opens the window for the text screen (see open_text_window) with the
// text screen's palette, the screen cleared and the cursor at the top left.
// The font comes from TEXT_FONT_FILE, or Allegro's own when that cannot be
// used. On failure, describes why in `why` and returns false.
bool open_text_screen(int panel_scale, bool fullscreen, char *why, size_t why_size);

// Writes text at the cursor as a PC's console does: a line end goes to the
// start of the next row, a full row goes on in the next, and the screen
// scrolls up at the bottom. Shown at the next text_prompt_key.
void text_print(const char *text);

// Clears the screen and puts the cursor at the top left.
void text_clear();

// Shows the screen with the cursor blinking after the text and waits for a
// typed key. Returns its 8-bit character code (ESC 27, ENTER 13, a
// function key 0), or -1 when the window's close button was pressed. The
// key's Allegro scancode goes to `scancode` when given.
int text_prompt_key(int *scancode = nullptr);

// The character at a cell, the cursor's place and the 16 rows of the glyph
// that shows a character, for tests.
char text_cell(int column, int row);
void text_cursor(int *column, int *row);
const unsigned char *text_glyph(char c);
