// Allegro's Windows port has no background thread that runs rounds of
// callbacks: its window, input and sound threads wait on events. There is
// nothing to hold, so every call here says so and does nothing, and cues
// start as play_sample starts them.
#include "platform/i_park.h"

#include <allegro.h>
#include <pthread.h>

// The tick's beep starts on Allegro's timer thread, the other cues on the
// main thread: one lock keeps the two apart.
static pthread_mutex_t voice_lock = PTHREAD_MUTEX_INITIALIZER;

void start_cue_voice(const SAMPLE *cue, int volume)
{
    pthread_mutex_lock(&voice_lock);
    play_sample(cue, volume, 128, 1000, 0);
    pthread_mutex_unlock(&voice_lock);
}

void watch_background_rounds()
{
}

bool park_background_thread()
{
    return false;
}

void unpark_background_thread()
{
}

void run_background_round(bool for_x)
{
    (void)for_x;
}

int x_input_fd()
{
    return -1;
}

bool x_input_queued()
{
    return false;
}

bool sound_needs_rounds()
{
    return false;
}

void prime_dry_sound_card()
{
}

long long ns_until_mixing_round()
{
    return 0;
}

bool background_thread_parked()
{
    return false;
}

unsigned long long background_rounds_run()
{
    return 0;
}
