// Allegro's Windows port has no background thread that runs rounds of
// callbacks: its window, input and sound threads wait on events. There is
// nothing to hold, so every call here says so and does nothing.
#include "platform/i_park.h"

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
