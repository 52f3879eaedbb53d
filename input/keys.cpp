#include "input/keys.h"

#include <allegro.h>
#include <atomic>
#include <cstdint>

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

// The key the dialogue's menu was answered with, while it is still held:
// 0 when none. Its presses (the display system's repeats, or the press
// itself arriving late) are the dialogue's, not the panel's: they are kept
// out of the key buffer and out of key[], so a held ESC does not quit the
// panel and a held digit is not typed. Every frame asks the display
// system whether the key is up (let_go_of_held_key), telling it whether a
// release came: on X11 that release may not be the key's, and the key's
// own may have gone to the text screen's window, closed under it.
static std::atomic<int> held_scancode(0);
static std::atomic<bool> held_released(false);

static void on_key_event(int scancode)
{
    int held = held_scancode.load();
    if (held != 0 && scancode == held)
        key[held] = 0;
    else if (held != 0 && scancode == (held | 0x80))
        held_released.store(true);
    wake_frame_loop();
}
END_OF_FUNCTION(on_key_event)

// Allegro's filter on the key buffer: 0 drops the key.
static int on_buffered_key(int k)
{
    int held = held_scancode.load();
    return held != 0 && (k >> 8) == held ? 0 : k;
}
END_OF_FUNCTION(on_buffered_key)

void wake_on_keys()
{
    LOCK_FUNCTION(on_key_event);
    LOCK_FUNCTION(on_buffered_key);
    keyboard_lowlevel_callback = on_key_event;
    keyboard_callback = on_buffered_key;
}

void hold_back_key(int scancode)
{
    if (scancode <= 0 || scancode >= KEY_MAX)
        return;
    if (key[scancode] == 0 && !display_key_down(scancode, true))
        return;  // let go of already
    held_released.store(false);
    held_scancode.store(scancode);
    key[scancode] = 0;
}

void let_go_of_held_key()
{
    int held = held_scancode.load();
    if (held != 0 && !display_key_down(held, held_released.load()))
        held_scancode.store(0);
}

bool key_held_back()
{
    return held_scancode.load() != 0;
}
