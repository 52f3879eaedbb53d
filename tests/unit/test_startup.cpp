// The sound menu's keys and the drivers they start.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include "platform/i_sound.h"
#include "sound/cues.h"
#include "support.h"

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
    for (const MenuKeyCase &c : MENU_KEYS)
        EXPECT_EQ(SOUND_DRIVERS[sound_choice_for_key(c.key)], c.driver) << c.what;
}

// The test process plays into ALSA's null device, which both the ALSA entry
// and the default entry reach through the program's own driver.
TEST(SoundMenu, StartSoundInstallsTheChosenDriver)
{
    static const int KEYS[] = {'2', 'x', '3'};
    for (int k : KEYS) {
        remove_sound();
        start_sound(k);
        ASSERT_NE(digi_driver, nullptr);
        EXPECT_EQ(digi_driver->id, DIGI_VORNQUIST_ALSA) << "key " << (char)k;
    }
}

TEST(CueVolume, EveryVoiceStartsAtTheChosenLevelAndZeroStartsNone)
{
    // The start-up cue, long enough to be playing still when it is looked at.
    copy_asset("startup.wav");
    cue_startup = load_cue_sample("startup.wav");
    ASSERT_NE(cue_startup, nullptr);
    static const struct {
        int percent, level;
    } LEVELS[] = {{100, 255}, {50, 128}, {1, 3}, {0, 0}};
    for (const auto &c : LEVELS) {
        stop_all_voices();
        set_cue_volume(c.percent);
        EXPECT_EQ(cue_volume, c.level) << c.percent;
        play_cue(cue_startup);
        EXPECT_EQ(cues_started(cue_startup), c.level == 0 ? 0 : 1) << c.percent;
        EXPECT_EQ(voices_playing(cue_startup), c.level == 0 ? 0 : 1) << c.percent;
        for (int v = 0; v < VIRTUAL_VOICES; v++) {
            if (voice_check(v) == cue_startup) {
                EXPECT_EQ(voice_get_volume(v), c.level) << c.percent;
            }
        }
    }
    stop_all_voices();
    set_cue_volume(100);
}
