#include "capture/capture.h"

#include <allegro.h>
#include <cstdio>

#include "input/keys.h"
#include "video/window.h"

void capture_key_step(bool *latch)
{
    if (key[KEY_F1]) {
        if (!*latch) {
            *latch = true;
            save_screen_capture();
        }
        // The F1 keystroke itself, and every key typed while F1 is held,
        // are thrown away.
        empty_key_buffer();
    } else {
        *latch = false;
    }
}

void save_screen_capture()
{
    PALETTE pal;
    get_palette(pal);

    // The 320x200 picture that the screen shows, whatever the window's
    // scale, as the window code kept it: the X server's copy cannot be read
    // back, and at a larger scale it would be the enlarged one.
    BITMAP *view = picture_on_screen();
    if (view == nullptr)
        return;

    // The first name that does not open is free; gaps fill first, and when
    // all hundred exist the last one is overwritten.
    char name[16];
    for (int i = 0; i < 100; i++) {
        snprintf(name, sizeof name, "screen%02d.bmp", i);
        FILE *f = fopen(name, "rb");
        if (f == nullptr)
            break;
        fclose(f);
    }

    save_bitmap(name, view, pal);
}
