// Sprite engine: eight numbered objects, each cut at start-up from a PCX
// sheet into equal frames, then positioned and drawn into the back buffer.
#pragma once

#include <cstdint>

struct BITMAP;

enum { SPRITE_OBJECT_COUNT = 8, SPRITE_MAX_FRAMES = 150 };

// Object ids.
enum {
    SPRITE_DIGITS_ROW0 = 0,
    SPRITE_MONTHS_ROW0 = 1,
    SPRITE_DIGITS_ROW1 = 2,
    SPRITE_MONTHS_ROW1 = 3,
    SPRITE_DIGITS_ROW2 = 4,
    SPRITE_MONTHS_ROW2 = 5,
    SPRITE_LIGHTS = 6,
    SPRITE_ERROR = 7
};

struct SpriteSheetDesc {
    uint16_t frame_w;
    uint16_t frame_h;
    uint16_t per_row;      // frames in one row of the sheet's grid
    uint16_t frame_count;  // at most SPRITE_MAX_FRAMES
};

struct SpriteObject {
    bool loaded;     // its frames are cut
    int32_t x;
    int32_t y;
    int32_t frame;   // compared as unsigned: a negative frame is out of range
    BITMAP *frames[SPRITE_MAX_FRAMES];
    int32_t frame_w;
    int32_t frame_h;
};

extern const SpriteSheetDesc sprite_sheets[SPRITE_OBJECT_COUNT];
extern const char *const sprite_sheet_names[SPRITE_OBJECT_COUNT];
extern SpriteObject sprite_objects[SPRITE_OBJECT_COUNT];

// The 320x200, 8-bit memory bitmap in which every frame is composed; start-up
// creates it, and draw_sprite_object draws into it.
extern BITMAP *back_buffer;

// Loads the object's sheet and cuts its frames. Returns true on success
// (and at once when the object is already loaded), false on failure.
bool load_sprite_object(int id);

// Loads the eight objects in start-up's order: the month sheets of rows 0,
// 1 and 2, their digit sheets, the lights, the error sign. The results are
// not looked at: a sheet that fails leaves its sprite out.
void load_sprite_objects();

// Frees an object's frames and makes it not loaded again. The program never
// unloads a sprite; tests and the fuzzer do, between one sheet and the next.
void release_sprite_object(int id);

// Draws the object's current frame at its position into the back buffer;
// draws nothing when it is off the screen, out of frames or not loaded.
void draw_sprite_object(int id);
