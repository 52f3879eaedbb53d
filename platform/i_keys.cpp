/*
 * Reads held keys from Allegro's key[] table and typed ones from its buffer, and has its low-level
 * keyboard callback wake the frame loop.
 */
#include "platform/i_keys.h"

#include <allegro.h>

#include "platform/i_pacing.h"

bool enter_is_down()
{
    return key[KEY_ENTER] != 0 || key[KEY_ENTER_PAD] != 0;
}

void empty_key_buffer()
{
    while (keypressed())
        readkey();
}

bool any_key_down()
{
    // Allegro's scancodes start at 1.
    for (int k = 1; k < KEY_MAX; k++) {
        if (key[k])
            return true;
    }
    return false;
}

static void on_key_event(int scancode)
{
    (void)scancode;
    wake_frame_loop();
}
END_OF_FUNCTION(on_key_event)

void wake_on_keys()
{
    LOCK_FUNCTION(on_key_event);
    keyboard_lowlevel_callback = on_key_event;
}
