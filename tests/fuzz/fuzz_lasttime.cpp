// lasttime with any content, loaded and drawn in row 2 with the real art.
#include <allegro.h>

#include "fuzz_support.h"
#include "panel/panel.h"
#include "sprites/sprites.h"
#include "timekeeping/last_departed.h"
#include "timekeeping/tick.h"
#include "timekeeping/time_slots.h"

// Runs each input through the lasttime loader, then draws the panel and the rows from the slots it
// filled. The art is loaded on the first input and kept for later ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool loaded = false;
    fuzz_start();
    if (!loaded) {
        loaded = true;
        fuzz_copy_assets();
        load_time_panel();
        load_sprite_objects();
        place_month_sprites();
    }
    fuzz_write_file("lasttime", data, size);
    TimeSlots slots = FIRST_TIME_SLOTS;
    load_last_departed(&slots);
    // An odd input length sets the flag: 17 bytes give 1, 16 give 0.
    set_blink_flag(size & 1);
    draw_panel_background();
    draw_time_rows(slots, false);
    return 0;
}
