/*
 * Turns sound files into fifteen shared handles and plays them at one common level.
 * load_cue_samples fills the handles, each file passing check_wav_file before Allegro's load_wav
 * sees it. play_cue counts a start in the slot that cue_index finds for the handle, and
 * times_started reads that same slot.
 */
#include "sound/cues.h"

#include <allegro.h>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/i_sound.h"
#include "sound/wav_check.h"

SAMPLE *cue_beep = nullptr;
SAMPLE *cue_startup = nullptr;
SAMPLE *cue_error = nullptr;
SAMPLE *cue_enter = nullptr;
SAMPLE *cue_shutdown = nullptr;
SAMPLE *cue_digit[10] = {};

int cue_volume = 255;

int sound_choice_for_key(int menu_key)
{
    int8_t choice = (int8_t)(menu_key - '1');
    if (choice < 0 || choice > 3)
        return SOUND_CHOICE_DEFAULT;
    return choice;
}

void start_sound(int menu_key)
{
    install_digital_driver(SOUND_DRIVERS[sound_choice_for_key(menu_key)]);
}

SAMPLE *load_cue_sample(const char *name)
{
    // A file the loader could not read safely is silent, like a missing one.
    if (!check_wav_file(name))
        return nullptr;
    return load_wav(name);
}

void load_cue_samples()
{
    cue_beep = load_cue_sample("sec_beep.wav");
    cue_startup = load_cue_sample("startup.wav");
    cue_error = load_cue_sample("error.wav");
    cue_enter = load_cue_sample("enter.wav");
    cue_shutdown = load_cue_sample("shutdown.wav");
    for (int d = 0; d < 10; d++) {
        char name[16];
        snprintf(name, sizeof name, "%d.wav", d);
        cue_digit[d] = load_cue_sample(name);
    }
}

void set_cue_volume(int percent)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    // Adding 50 rounds to the nearest level: 50 percent gives 12800 / 100 = 128, and 1 percent
    // gives 305 / 100 = 3, so only 0 percent silences the cues.
    cue_volume = (255 * percent + 50) / 100;
}

// How often each cue was started: the fifteen handles in a fixed order.
static std::atomic<uint32_t> started[15];

static int cue_index(const SAMPLE *cue)
{
    const SAMPLE *const named[5] = {cue_beep, cue_startup, cue_error, cue_enter, cue_shutdown};
    for (int i = 0; i < 5; i++) {
        if (named[i] == cue)
            return i;
    }
    for (int d = 0; d < 10; d++) {
        if (cue_digit[d] == cue)
            return 5 + d;
    }
    return -1;
}

uint32_t times_started(const SAMPLE *cue)
{
    // Null is sorted out first, because cue_index would match it to the first handle whose file
    // failed to load.
    int i = cue == nullptr ? -1 : cue_index(cue);
    return i < 0 ? 0 : started[i].load();
}

void play_cue(SAMPLE *cue)
{
    if (cue == nullptr || cue_volume == 0)
        return;
    int i = cue_index(cue);
    // A sample outside the fifteen is still played, just not counted.
    if (i >= 0)
        started[i].fetch_add(1);
    start_cue_voice(cue, cue_volume);
}
