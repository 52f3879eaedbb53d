#include "input/keys.h"

#include <allegro.h>

#include "platform/i_display.h"
#include "platform/i_loop_io.h"

bool enter_is_down()
{
    return key[KEY_ENTER] != 0 || key[KEY_ENTER_PAD] != 0;
}

void empty_key_buffer()
{
    while (keypressed())
        readkey();
}

// Allegro's repeat as install_keyboard leaves it: the first repeat after
// 250 ms, then one every 33 ms.
enum { LIBRARY_REPEAT_DELAY_MS = 250, LIBRARY_REPEAT_RATE_MS = 33 };

void take_held_keys_once(bool once)
{
    // A delay of 0 turns Allegro's own repeat off, and Allegro then ignores
    // a press of a key its key[] table has down: the display system's
    // repeats, once it sends them as presses alone.
    display_take_held_keys_once(once);
    if (once)
        set_keyboard_rate(0, 0);
    else
        set_keyboard_rate(LIBRARY_REPEAT_DELAY_MS, LIBRARY_REPEAT_RATE_MS);
}

bool any_key_down()
{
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
