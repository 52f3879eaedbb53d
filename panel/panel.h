// Panel composition: the panel picture, the three read-out rows, the
// wipe-in, and the copy of each frame to the screen.
#pragma once

#include <cstdint>

#include "timekeeping/time_slots.h"

struct BITMAP;

enum { PANEL_W = 320, PANEL_H = 200, ROW_COUNT = 3 };
enum { WIPE_STEP = 5, WIPE_DONE = 320, DIGIT_PITCH = 19 };

// Base columns of a row's elements, before the row's shift.
enum {
    DAY_X = 80,
    YEAR_X = 129,
    HOUR_X = 222,
    MINUTE_X = 270,
    LIGHT_X = 207,
    COLON_X = 260
};

// Offsets from a row's top: the AM and PM lights, the colon's two dots.
enum { AM_DY = 4, PM_DY = 17, COLON_UPPER_DY = 7, COLON_LOWER_DY = 17 };

extern const int32_t ROW_Y[ROW_COUNT];
extern const int32_t ROW_SHIFT[ROW_COUNT];
extern const int MONTH_OBJECT[ROW_COUNT];
extern const int DIGIT_FONT_OBJECT[ROW_COUNT];
extern const int32_t MONTH_X[ROW_COUNT];

// Loads timepanl.pcx and makes its palette the display palette; a picture
// loaded before is freed first. The program cannot run without it: when
// the file is missing or not a 256-colour picture of at least 320x200,
// panel_picture() is null and panel_load_error() says why.
void load_time_panel();
const char *panel_load_error();

// The picture from timepanl.pcx, never changed; null when it did not load.
BITMAP *panel_picture();

// Frees the picture; panel_picture() is null again. The program never does;
// tests and the fuzzer do, between one picture and the next.
void release_time_panel();

void place_month_sprites();
void draw_panel_background();
// Rows 0 to 2 from the slots; row 0 is the error sign while a hold runs.
void draw_time_rows(const TimeSlots &slots, bool error_hold_running);
void draw_digit_string(int32_t x, int32_t y, const char *text, uint8_t row);
// One frame of the wipe-in: `wipe`, the pixels revealed (0 to WIPE_DONE),
// moves on by WIPE_STEP; the first frame sounds the start-up cue.
void wipe_in_step(int32_t *wipe);
// The frame goes to the screen at the window's scale; a frame identical to
// the one already shown is not sent again.
void present_frame();
void show_bare_panel();
