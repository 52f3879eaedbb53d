#include "timekeeping/tick.h"

#include <allegro.h>

#include "sound/cues.h"

std::atomic<uint8_t> blink_flag(0);

void half_second_tick()
{
    uint8_t now = (uint8_t)(blink_flag.load(std::memory_order_relaxed) ^ 1);
    blink_flag.store(now, std::memory_order_relaxed);
    if (now == 0)
        play_cue(cue_beep);
}
END_OF_FUNCTION(half_second_tick)

void start_half_second_tick()
{
    LOCK_FUNCTION(half_second_tick);
    LOCK_VARIABLE(blink_flag);
    LOCK_VARIABLE(cue_beep);
    LOCK_VARIABLE(cue_volume);
    install_int(half_second_tick, 500);
}

void stop_half_second_tick()
{
    remove_int(half_second_tick);
}
