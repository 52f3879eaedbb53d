/*
 * Builds each picture in back_buffer from the loaded panel bitmap and the shared sprite_objects
 * table, then hands it to the window code. To draw a sprite, the code sets its entry's position
 * and frame and calls draw_sprite_object, so an entry keeps what the last drawing left there. The
 * panel must be loaded before anything is copied from it, and place_month_sprites must run before
 * the rows, which set only the month's frame.
 */
#include "panel/panel.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>

#include "video/window.h"
#include "sound/cues.h"
#include "sprites/pcx_check.h"
#include "sprites/sprites.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

const int32_t ROW_Y[ROW_COUNT] = {26, 87, 151};
// Pixels by which a row's elements move left of their base columns: row 2's day starts at 80 - 9 =
// 71.
const int32_t ROW_SHIFT[ROW_COUNT] = {3, 7, 9};
const int MONTH_OBJECT[ROW_COUNT] = {SPRITE_MONTHS_ROW0, SPRITE_MONTHS_ROW1, SPRITE_MONTHS_ROW2};
const int DIGIT_FONT_OBJECT[ROW_COUNT] = {SPRITE_DIGITS_ROW0, SPRITE_DIGITS_ROW1, SPRITE_DIGITS_ROW2};
const int32_t MONTH_X[ROW_COUNT] = {13, 7, 5};

static BITMAP *panel_bitmap = nullptr;

static char load_error[160] = "";

BITMAP *panel_picture()
{
    return panel_bitmap;
}

const char *panel_load_error()
{
    return load_error;
}

void release_time_panel()
{
    if (panel_bitmap != nullptr)
        destroy_bitmap(panel_bitmap);
    panel_bitmap = nullptr;
}

void load_time_panel()
{
    PALETTE pal;
    release_time_panel();
    if (!check_pcx_file("timepanl.pcx", PANEL_W, PANEL_H, true, load_error, sizeof load_error))
        return;
    panel_bitmap = load_pcx("timepanl.pcx", pal);
    if (panel_bitmap == nullptr)
        snprintf(load_error, sizeof load_error, "it cannot be loaded");
    // All 256 entries, as set_palette sets them, but without its wait for
    // the vertical retrace: nothing is on the screen yet, and under X11 the
    // wait is a sleep of some 27 ms.
    if (panel_bitmap != nullptr)
        set_palette_range(pal, 0, PAL_SIZE - 1, FALSE);
}

void place_month_sprites()
{
    for (int r = 0; r < ROW_COUNT; r++) {
        sprite_objects[MONTH_OBJECT[r]].x = MONTH_X[r];
        sprite_objects[MONTH_OBJECT[r]].y = ROW_Y[r];
    }
}

void draw_panel_background()
{
    blit(panel_bitmap, back_buffer, 0, 0, 0, 0, PANEL_W, PANEL_H);
}

void draw_digit_string(int32_t x, int32_t y, const char *text, uint8_t row)
{
    int id = DIGIT_FONT_OBJECT[row];
    SpriteObject *obj = &sprite_objects[id];
    for (int i = 0; i < 5 && text[i] != '\0'; i++) {
        obj->x = x + DIGIT_PITCH * i;
        obj->y = y;
        // Text must hold digits only: '7' picks frame 7 by its distance from '0'.
        obj->frame = text[i] - '0';
        draw_sprite_object(id);
    }
}

// The decimal text of a value with at least `digits` digits, zero-filled,
// as "%02d" and "%04d" write it; printf's machinery cost more than the rest
// of a row's text work.
static void format_number(unsigned value, int digits, char text[8])
{
    // Digits come out lowest first and are turned round at the end: 7 with two digits is stored as
    // 7, 0 and reads 07. Stopping at seven leaves room for the terminator.
    char reversed[8];
    int n = 0;
    do {
        reversed[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 7);
    while (n < digits)
        reversed[n++] = '0';
    for (int i = 0; i < n; i++)
        text[i] = reversed[n - 1 - i];
    text[n] = '\0';
}

static void draw_row(const TimeSlots &slots, int r)
{
    int32_t shift = ROW_SHIFT[r];
    int32_t top = ROW_Y[r];
    PanelTime t = slot_time(slots, r);
    char text[8];

    SpriteObject *month = &sprite_objects[MONTH_OBJECT[r]];
    // Months count from 1 and frames from 0, so month 7 takes frame 6.
    month->frame = (int32_t)t.month - 1;
    draw_sprite_object(MONTH_OBJECT[r]);

    format_number(t.day, 2, text);
    draw_digit_string(DAY_X - shift, top, text, (uint8_t)r);

    format_number(t.year, 4, text);
    draw_digit_string(YEAR_X - shift, top, text, (uint8_t)r);

    // The 12-hour dial: 0 shows 12, 13 to 23 show 1 to 11.
    int h = t.hour;
    if (h > 12)
        h -= 12;
    format_number((unsigned)h, 2, text);
    // At midnight this replaces the 00 just written; noon is already 12, since only hours above 12
    // are reduced.
    if (t.hour == 0)
        format_number(12, 2, text);
    draw_digit_string(HOUR_X - shift, top, text, (uint8_t)r);

    format_number(t.minute, 2, text);
    draw_digit_string(MINUTE_X - shift, top, text, (uint8_t)r);

    SpriteObject *light = &sprite_objects[SPRITE_LIGHTS];
    light->x = LIGHT_X - shift;
    light->frame = r;
    light->y = t.hour <= 11 ? top + AM_DY : top + PM_DY;
    draw_sprite_object(SPRITE_LIGHTS);

    // The dots reuse the light's entry. Dark dots are simply not drawn, so the background must
    // have been redrawn since they were lit.
    if (blink_flag() == 0) {
        light->x = COLON_X - shift;
        light->frame = r;
        light->y = top + COLON_UPPER_DY;
        draw_sprite_object(SPRITE_LIGHTS);
        light->y = top + COLON_LOWER_DY;
        draw_sprite_object(SPRITE_LIGHTS);
    }
}

void draw_time_rows(const TimeSlots &slots, bool error_hold_running)
{
    for (int r = 0; r < ROW_COUNT; r++) {
        // The sign stands in for all of row 0, its lights and colon included.
        if (r == 0 && error_hold_running) {
            SpriteObject *error = &sprite_objects[SPRITE_ERROR];
            error->x = sprite_objects[SPRITE_MONTHS_ROW0].x;
            error->y = sprite_objects[SPRITE_MONTHS_ROW0].y;
            draw_sprite_object(SPRITE_ERROR);
            continue;
        }
        draw_row(slots, r);
    }
}

void wipe_in_step(int32_t *wipe)
{
    if (*wipe == 0)
        play_cue(cue_startup);
    *wipe += WIPE_STEP;
    // The step is added before the copy, so the first call copies 315 columns and the 64th none.
    // Columns to the right keep what back_buffer already held.
    blit(panel_bitmap, back_buffer, 0, 0, 0, 0, PANEL_W - *wipe, PANEL_H);
}

void present_frame()
{
    present_picture(back_buffer);
}

void show_bare_panel()
{
    show_picture(panel_bitmap);
}
