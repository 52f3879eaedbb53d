// The panel loader: timepanl.pcx, then the background copy of a frame.
#include <allegro.h>

#include "fuzz_support.h"
#include "panel/panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_start();
    fuzz_write_file("timepanl.pcx", data, size);
    load_time_panel();
    if (panel_picture() != nullptr) {
        draw_panel_background();
        release_time_panel();
    }
    return 0;
}
