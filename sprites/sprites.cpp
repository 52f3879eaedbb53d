#include "sprites/sprites.h"

#include "sprites/pcx_check.h"

#include <allegro.h>
#include <cstdio>

const SpriteSheetDesc sprite_sheets[SPRITE_OBJECT_COUNT] = {
    {21, 27, 10, 10},  // 0 digits, Destination Time row
    {56, 27, 4, 12},   // 1 month names, Destination Time row
    {21, 27, 10, 10},  // 2 digits, present time row
    {56, 27, 4, 12},   // 3 month names, present time row
    {21, 27, 10, 10},  // 4 digits, Last Time Departed row
    {56, 27, 4, 12},   // 5 month names, Last Time Departed row
    {9, 6, 3, 3},      // 6 the light of each row
    {100, 27, 1, 1},   // 7 the error sign
};

const char *const sprite_sheet_names[SPRITE_OBJECT_COUNT] = {
    "fontgon0", "fontgonm", "fontare0", "fontarem",
    "fontwer0", "fontwerm", "lights", "error",
};

SpriteObject sprite_objects[SPRITE_OBJECT_COUNT];

BITMAP *back_buffer = nullptr;

int load_sprite_object(int id)
{
    SpriteObject *obj = &sprite_objects[id];
    const SpriteSheetDesc *desc = &sprite_sheets[id];

    if (obj->loaded != 0)
        return -1;

    obj->frame = 0;
    obj->y = 0;
    obj->x = 0;
    obj->frame_w = desc->frame_w;
    obj->frame_h = desc->frame_h;

    char name[32];
    snprintf(name, sizeof name, "%s.pcx", sprite_sheet_names[id]);
    // A sheet that the loader could not use safely counts as a missing one.
    char why[128];
    if (!check_pcx_file(name, 1, 1, false, why, sizeof why))
        return 0;
    PALETTE unused_palette;
    BITMAP *sheet = load_pcx(name, unused_palette);
    if (sheet == nullptr)
        return 0;

    for (int i = 0; i < desc->frame_count; i++) {
        int sx = desc->frame_w * (i % desc->per_row);
        int sy = desc->frame_h * (i / desc->per_row);
        BITMAP *frame = create_bitmap(desc->frame_w, desc->frame_h);
        if (frame == nullptr) {
            for (int k = 0; k < i; k++) {
                destroy_bitmap(obj->frames[k]);
                obj->frames[k] = nullptr;
            }
            destroy_bitmap(sheet);
            return 0;
        }
        // A sheet smaller than its grid leaves part of a frame uncopied;
        // that part is cleared, not left as whatever memory held.
        clear_to_color(frame, 0);
        blit(sheet, frame, sx, sy, 0, 0, desc->frame_w, desc->frame_h);
        obj->frames[i] = frame;
    }

    obj->loaded = -1;
    destroy_bitmap(sheet);
    return -1;
}

void draw_sprite_object(int id)
{
    const SpriteObject *obj = &sprite_objects[id];

    if (obj->x < -obj->frame_w)
        return;
    if (obj->y < -obj->frame_h)
        return;
    if (obj->x > 320)
        return;
    if (obj->y > 200)
        return;
    if ((uint32_t)obj->frame >= sprite_sheets[id].frame_count)
        return;
    if (obj->loaded == 0)
        return;

    draw_sprite(back_buffer, obj->frames[obj->frame], obj->x, obj->y);
}
