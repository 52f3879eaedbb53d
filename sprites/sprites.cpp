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

// The inked part of each frame: a view of the smallest rectangle that holds
// all its pixels of a colour other than 0, and where that rectangle lies in
// the frame. A masked draw of the view puts exactly the pixels a draw of the
// whole frame would put, and a glyph leaves much of its cell transparent,
// so the per-frame drawing is cut by a third. Null for a frame with no ink.
struct FrameInk {
    BITMAP *view;
    int16_t x;
    int16_t y;
};
static FrameInk frame_ink[SPRITE_OBJECT_COUNT][SPRITE_MAX_FRAMES];

static FrameInk find_ink(BITMAP *frame)
{
    int x0 = frame->w, y0 = frame->h, x1 = -1, y1 = -1;
    for (int y = 0; y < frame->h; y++) {
        for (int x = 0; x < frame->w; x++) {
            if (frame->line[y][x] == 0)
                continue;
            if (x < x0) x0 = x;
            if (x > x1) x1 = x;
            if (y < y0) y0 = y;
            if (y > y1) y1 = y;
        }
    }
    FrameInk ink = {nullptr, 0, 0};
    if (x1 < 0)
        return ink;
    ink.view = create_sub_bitmap(frame, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    ink.x = (int16_t)x0;
    ink.y = (int16_t)y0;
    return ink;
}

void release_sprite_object(int id)
{
    SpriteObject *obj = &sprite_objects[id];
    for (int i = 0; i < SPRITE_MAX_FRAMES; i++) {
        if (frame_ink[id][i].view != nullptr)
            destroy_bitmap(frame_ink[id][i].view);
        frame_ink[id][i] = FrameInk{nullptr, 0, 0};
        if (obj->frames[i] != nullptr)
            destroy_bitmap(obj->frames[i]);
    }
    *obj = SpriteObject{};
}

bool load_sprite_object(int id)
{
    SpriteObject *obj = &sprite_objects[id];
    const SpriteSheetDesc *desc = &sprite_sheets[id];

    if (obj->loaded)
        return true;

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
        return false;
    PALETTE unused_palette;
    BITMAP *sheet = load_pcx(name, unused_palette);
    if (sheet == nullptr)
        return false;

    for (int i = 0; i < desc->frame_count; i++) {
        int sx = desc->frame_w * (i % desc->per_row);
        int sy = desc->frame_h * (i / desc->per_row);
        BITMAP *frame = create_bitmap(desc->frame_w, desc->frame_h);
        if (frame == nullptr) {
            release_sprite_object(id);
            obj->frame_w = desc->frame_w;
            obj->frame_h = desc->frame_h;
            destroy_bitmap(sheet);
            return false;
        }
        // A sheet smaller than its grid leaves part of a frame uncopied;
        // that part is cleared, not left as whatever memory held.
        clear_to_color(frame, 0);
        blit(sheet, frame, sx, sy, 0, 0, desc->frame_w, desc->frame_h);
        obj->frames[i] = frame;
        frame_ink[id][i] = find_ink(frame);
    }

    obj->loaded = true;
    destroy_bitmap(sheet);
    return true;
}

void load_sprite_objects()
{
    static const int LOAD_ORDER[SPRITE_OBJECT_COUNT] = {1, 3, 5, 0, 2, 4, 6, 7};
    for (int id : LOAD_ORDER)
        load_sprite_object(id);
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
    if (!obj->loaded)
        return;

    // The whole frame's draw, done on its inked part: the same pixels.
    const FrameInk *ink = &frame_ink[id][obj->frame];
    if (ink->view != nullptr)
        draw_sprite(back_buffer, ink->view, obj->x + ink->x, obj->y + ink->y);
}
