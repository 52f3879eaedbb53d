// The sound menu's keys and the drivers of their entries.
#include <allegro.h>
#include <gtest/gtest.h>

#include "platform/i_sound.h"
#include "platform/linux/sound_device.h"
#include "sound/cues.h"

// Runs a table of key codes through sound_choice_for_key and compares the driver found in
// SOUND_DRIVERS. Keys 1, 2 and 4 expect a driver of their own, the other rows DIGI_AUTODETECT.
struct MenuKeyCase {
    const char *what;
    int key;
    int driver;
};

static const MenuKeyCase MENU_KEYS[] = {
    {"1", '1', DIGI_OSS},
    {"2", '2', DIGI_VORNQUIST_ALSA},
    {"3", '3', DIGI_AUTODETECT},
    {"4", '4', DIGI_JACK},
    {"0", '0', DIGI_AUTODETECT},
    {"5", '5', DIGI_AUTODETECT},
    {"6", '6', DIGI_AUTODETECT},
    {"7", '7', DIGI_AUTODETECT},
    {"8", '8', DIGI_AUTODETECT},
    {"9", '9', DIGI_AUTODETECT},
    {"a letter", 'q', DIGI_AUTODETECT},
    {"ESC, and a function key, whose sequence starts with ESC", 27, DIGI_AUTODETECT},
    {"ENTER", '\r', DIGI_AUTODETECT},
    {"end of input", 0, DIGI_AUTODETECT},
    {"a byte above 127", 0xB1, DIGI_AUTODETECT},
    {"the byte 0xFF", 0xFF, DIGI_AUTODETECT},
};

TEST(SoundMenu, EveryKeyChoosesTheDriverOfItsEntry)
{
    // The choice is used as an index with no check, so keys off the menu, such as 'q' or 0xFF,
    // must give a valid one too.
    for (const MenuKeyCase &c : MENU_KEYS)
        EXPECT_EQ(SOUND_DRIVERS[sound_choice_for_key(c.key)], c.driver) << c.what;
}
