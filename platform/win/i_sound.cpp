#include "platform/i_sound.h"

#include <allegro.h>
#include <pthread.h>


// The menu names four cards; Windows reaches every card through DirectSound
// or the older waveOut. The default entry (key 3, and every key that is not
// 1 to 4) lets Allegro pick, which is DirectSound.
const int SOUND_DRIVERS[SOUND_CHOICE_COUNT] = {
    DIGI_DIRECTX(0),     // 1) DirectSound, the first device
    DIGI_DIRECTAMX(0),   // 2) Allegro's own mixer on DirectSound
    DIGI_AUTODETECT,     // 3) whatever works, tried in Allegro's order
    DIGI_WAVOUTID(0),    // 4) waveOut, the first device
};

// Windows prints nothing while a driver is probed, so nothing is hidden.
int install_digital_driver(int driver_id)
{
    return install_sound(driver_id, MIDI_NONE, nullptr);
}

// Allegro's DirectSound drivers mix on threads of their own; cues start on
// the main thread, and a lock keeps any other caller apart.
static pthread_mutex_t voice_lock = PTHREAD_MUTEX_INITIALIZER;

void start_cue_voice(const SAMPLE *cue, int volume)
{
    pthread_mutex_lock(&voice_lock);
    play_sample(cue, volume, 128, 1000, 0);
    pthread_mutex_unlock(&voice_lock);
}
