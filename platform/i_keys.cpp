#include "platform/i_keys.h"

#include <allegro.h>

bool enter_is_down()
{
    return key[KEY_ENTER] != 0 || key[KEY_ENTER_PAD] != 0;
}

void empty_key_buffer()
{
    while (keypressed())
        readkey();
}
