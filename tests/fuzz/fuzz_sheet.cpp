// The sheet loader: the first byte picks the sprite object, the rest is its
// sheet. Every frame a load cuts is drawn, then the object is emptied again.
#include <allegro.h>
#include <cstdio>

#include "fuzz_support.h"
#include "sprites/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_start();
    if (size < 1)
        return 0;
    int id = data[0] % SPRITE_OBJECT_COUNT;
    char name[32];
    snprintf(name, sizeof name, "%s.pcx", sprite_sheet_names[id]);
    fuzz_write_file(name, data + 1, size - 1);

    SpriteObject *obj = &sprite_objects[id];
    if (load_sprite_object(id)) {
        for (int f = 0; f < sprite_sheets[id].frame_count; f++) {
            obj->frame = f;
            obj->x = 10 * f - 20;
            obj->y = 3 * f;
            draw_sprite_object(id);
        }
    }
    release_sprite_object(id);
    return 0;
}
