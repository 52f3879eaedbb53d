// The cues: the sound menu's drivers started, and the level every voice
// starts at. Which driver each key chooses is in tests/no_x/test_cues_menu.cpp.
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <gtest/gtest.h>

#include "platform/i_sound.h"
#include "platform/linux/sound_device.h"
#include "sound/cues.h"
#include "fixture.h"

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
