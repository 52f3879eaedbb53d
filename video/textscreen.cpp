#include "video/textscreen.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>
#include <cstdint>

#include "loop/pacing.h"
#include "loop/quit_requests.h"
#include "platform/i_clock.h"
#include "platform/i_pacing.h"
#include "video/window.h"

const char TEXT_FONT_FILE[] = "textfont.psf";

// One glyph for each 7-bit character code: 16 rows of 8 pixels, the
// leftmost pixel in the top bit.
static unsigned char glyphs[128][CELL_H];

// The characters on the screen and the cursor's cell.
static char cells[TEXT_ROWS][TEXT_COLUMNS];
static int cursor_column = 0;
static int cursor_row = 0;

// The text screen as a 640x400 picture, and where it goes in the window.
static BITMAP *text_picture = nullptr;
static PictureLayout text_place = {1, 0, 0};

// The cursor is the cell's scan lines 13 and 14, as a VGA text mode has it,
// and blinks as VGA's does: 8 frames of 70 Hz on, 8 off.
enum { CURSOR_TOP = 13, CURSOR_BOTTOM = 14, CURSOR_HALF_PERIOD_MS = 8 * 1000 / 70 };

// A PSF version 1 file: magic 0x36 0x04, a mode byte, the glyph height; the
// glyphs; with a Unicode table when the mode says so.
enum { PSF1_MODE512 = 0x01, PSF1_MODEHASTAB = 0x02, PSF1_MODESEQ = 0x04, PSF1_HEADER = 4 };
enum { FONT_FILE_MAX = 65536 };

bool load_text_font(const char *name)
{
    static unsigned char data[FONT_FILE_MAX + 1];
    FILE *f = fopen(name, "rb");
    if (f == nullptr)
        return false;
    size_t size = fread(data, 1, sizeof data, f);
    fclose(f);
    if (size > FONT_FILE_MAX || size < PSF1_HEADER || data[0] != 0x36 || data[1] != 0x04 || data[3] != CELL_H)
        return false;
    int mode = data[2];
    size_t count = (mode & PSF1_MODE512) ? 512 : 256;
    size_t table = PSF1_HEADER + count * CELL_H;
    if (size < table)
        return false;

    // Which glyph shows each character: the Unicode table's entry that
    // names it, or the glyph of the same number in a font without a table.
    int glyph_of[128];
    for (int c = 0; c < 128; c++)
        glyph_of[c] = (mode & (PSF1_MODEHASTAB | PSF1_MODESEQ)) ? -1 : c;
    if (mode & (PSF1_MODEHASTAB | PSF1_MODESEQ)) {
        size_t glyph = 0;
        bool in_sequence = false;
        for (size_t i = table; i + 1 < size && glyph < count; i += 2) {
            unsigned v = data[i] | (unsigned)data[i + 1] << 8;
            if (v == 0xFFFF) {
                glyph++;
                in_sequence = false;
            } else if (v == 0xFFFE) {
                in_sequence = true;  // combining sequences: not single characters
            } else if (!in_sequence && v < 128 && glyph_of[v] < 0) {
                glyph_of[v] = (int)glyph;
            }
        }
    }
    const int question_mark = '?';
    int fallback = glyph_of[question_mark] >= 0 ? glyph_of[question_mark] : 0;
    for (int c = 0; c < 128; c++) {
        int g = glyph_of[c] >= 0 ? glyph_of[c] : fallback;
        memcpy(glyphs[c], data + PSF1_HEADER + (size_t)g * CELL_H, CELL_H);
    }
    // A space is blank whatever the font holds there.
    const int space = ' ';
    memset(glyphs[space], 0, CELL_H);
    return true;
}

void use_builtin_text_font()
{
    BITMAP *cell = create_bitmap_ex(8, 8, 8);
    if (cell == nullptr) {
        memset(glyphs, 0, sizeof glyphs);
        return;
    }
    for (int c = 0; c < 128; c++) {
        char s[2] = {(char)(c >= 32 && c < 127 ? c : '?'), '\0'};
        clear_bitmap(cell);
        textout_ex(cell, font, s, 0, 0, 1, 0);
        for (int y = 0; y < 8; y++) {
            unsigned char bits = 0;
            for (int x = 0; x < 8; x++) {
                if (cell->line[y][x])
                    bits |= (unsigned char)(0x80 >> x);
            }
            glyphs[c][2 * y] = glyphs[c][2 * y + 1] = bits;
        }
    }
    destroy_bitmap(cell);
}

void text_clear()
{
    memset(cells, ' ', sizeof cells);
    cursor_column = 0;
    cursor_row = 0;
}

static void next_row()
{
    cursor_column = 0;
    if (cursor_row + 1 < TEXT_ROWS) {
        cursor_row++;
        return;
    }
    memmove(cells[0], cells[1], sizeof cells - sizeof cells[0]);
    memset(cells[TEXT_ROWS - 1], ' ', sizeof cells[0]);
}

void text_print(const char *text)
{
    for (const char *p = text; *p; p++) {
        if (*p == '\n') {
            next_row();
            continue;
        }
        if (cursor_column == TEXT_COLUMNS)
            next_row();
        cells[cursor_row][cursor_column++] = *p;
    }
}

char text_cell(int column, int row)
{
    return cells[row][column];
}

void text_cursor(int *column, int *row)
{
    *column = cursor_column;
    *row = cursor_row;
}

const unsigned char *text_glyph(char c)
{
    return glyphs[(unsigned char)c & 0x7F];
}

static void draw_cell(int column, int row)
{
    const unsigned char *g = glyphs[(unsigned char)cells[row][column] & 0x7F];
    for (int y = 0; y < CELL_H; y++) {
        unsigned char *dst = text_picture->line[row * CELL_H + y] + column * CELL_W;
        for (int x = 0; x < CELL_W; x++)
            dst[x] = (g[y] & (0x80 >> x)) ? TEXT_GREY : TEXT_BLACK;
    }
}

// Puts a part of the text screen (in its own pixels) on the screen.
static void show_part(int x, int y, int w, int h)
{
    const PictureLayout &p = text_place;
    BITMAP *s = display_screen();
    if (p.scale == 1)
        blit(text_picture, s, x, y, p.x + x, p.y + y, w, h);
    else
        stretch_blit(text_picture, s, x, y, w, h, p.x + x * p.scale, p.y + y * p.scale, w * p.scale,
                     h * p.scale);
    display_damaged(p.x + x * p.scale, p.y + y * p.scale, w * p.scale, h * p.scale);
}

// The cell the cursor is in: after a full last row it waits at the row's
// end, in its last cell.
static int cursor_cell_column()
{
    return cursor_column < TEXT_COLUMNS ? cursor_column : TEXT_COLUMNS - 1;
}

// The cursor as it was last shown, for the screen drawn again whole.
static bool cursor_shown_on = true;

// Draws the cursor's cell with or without the cursor and shows only that
// cell: the rest of the screen is as it was.
static void show_cursor(bool on)
{
    cursor_shown_on = on;
    int column = cursor_cell_column();
    draw_cell(column, cursor_row);
    if (on) {
        for (int y = CURSOR_TOP; y <= CURSOR_BOTTOM; y++)
            memset(text_picture->line[cursor_row * CELL_H + y] + column * CELL_W, TEXT_GREY, CELL_W);
    }
    show_part(column * CELL_W, cursor_row * CELL_H, CELL_W, CELL_H);
}

static void show_text(bool cursor_on)
{
    for (int row = 0; row < TEXT_ROWS; row++) {
        for (int column = 0; column < TEXT_COLUMNS; column++)
            draw_cell(column, row);
    }
    show_part(0, 0, TEXT_SCREEN_W, TEXT_SCREEN_H);
    show_cursor(cursor_on);
}

// The whole screen drawn again, in a window of a new size.
static void show_again()
{
    show_text(cursor_shown_on);
}

bool open_text_screen(int panel_scale, bool fullscreen, char *why, size_t why_size)
{
    if (!load_text_font(TEXT_FONT_FILE))
        use_builtin_text_font();
    text_picture = create_bitmap_ex(8, TEXT_SCREEN_W, TEXT_SCREEN_H);
    if (text_picture == nullptr) {
        snprintf(why, why_size, "cannot make the %dx%d text screen: out of memory", TEXT_SCREEN_W, TEXT_SCREEN_H);
        return false;
    }
    if (!open_early_window(TEXT_SCREEN_W, TEXT_SCREEN_H, panel_scale, fullscreen, &text_place, show_again, why,
                           why_size))
        return false;
    // Black everywhere, and the light grey of a PC's text (VGA's 42 of 63).
    PALETTE pal;
    memset(pal, 0, sizeof pal);
    pal[TEXT_GREY].r = pal[TEXT_GREY].g = pal[TEXT_GREY].b = 42;
    set_palette_range(pal, 0, PAL_SIZE - 1, FALSE);
    clear_to_color(display_screen(), TEXT_BLACK);
    display_damaged(0, 0, display_screen()->w, display_screen()->h);
    text_clear();
    return true;
}

// The longest sleep between looks at the key buffer. A key wakes the
// sleep, but its wake may come a moment before the key is in the buffer.
enum { LONGEST_SLEEP_MS = 50 };

// The prompt's loop: a key as readkey gives it, or -1 once a quit was
// requested.
static int wait_for_prompt_key()
{
    int64_t shown_at = monotonic_ns() / 1000000;
    bool cursor_on = true;
    show_text(cursor_on);
    for (;;) {
        if (quit_requested())
            return -1;
        if (keypressed())
            return readkey();
        int64_t elapsed = monotonic_ns() / 1000000 - shown_at;
        bool on = (elapsed / CURSOR_HALF_PERIOD_MS) % 2 == 0;
        if (on != cursor_on) {
            cursor_on = on;
            show_cursor(cursor_on);
        }
        // Asleep until a key, the close button or a signal wakes it, or
        // the cursor's next change.
        int until_blink = (int)(CURSOR_HALF_PERIOD_MS - elapsed % CURSOR_HALF_PERIOD_MS);
        sleep_until_woken(until_blink < LONGEST_SLEEP_MS ? until_blink : LONGEST_SLEEP_MS);
    }
}

// The prompt waits as the frame loop does, in waits that look after the
// input themselves: a dialogue left on the screen costs no more than the
// panel at rest (under X11 Allegro's background thread would otherwise
// wake a thousand times a second to read the X connection).
int text_prompt_key(int *scancode)
{
    enter_frame_loop();
    int key = wait_for_prompt_key();
    leave_frame_loop();
    if (key < 0)
        return -1;
    if (scancode != nullptr)
        *scancode = key >> 8;
    return key & 0xFF;
}
