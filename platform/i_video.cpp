/*
 * Opens the 320x200 window through Allegro and turns its close button into a quit request.
 */
#include "platform/i_video.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>

#include "platform/i_signal.h"

static void on_close_button()
{
    request_quit();
}
END_OF_FUNCTION(on_close_button)

void prepare_x_input()
{
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

bool open_panel_window(char *why, size_t why_size)
{
    set_window_title("Vornquist");
    // Must precede set_gfx_mode, which creates the screen at the depth set by then.
    set_color_depth(8);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320, 200, 0, 0) != 0 &&
        set_gfx_mode(GFX_AUTODETECT, 320, 200, 0, 0) != 0) {
        // allegro_error may be empty, so a fixed reason stands in.
        snprintf(why, why_size, "cannot open a 320x200 window with 256 colours: %s",
                 allegro_error[0] ? allegro_error : "no driver offers the mode");
        return false;
    }
    set_display_switch_mode(SWITCH_BACKGROUND);
    LOCK_FUNCTION(on_close_button);
    set_close_button_callback(on_close_button);
    return true;
}
