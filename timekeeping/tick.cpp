#include "timekeeping/tick.h"

#include <allegro.h>

#include "platform/i_pacing.h"
#include "sound/cues.h"

std::atomic<uint8_t> blink_flag(0);

// When the tick last ran, on the monotonic clock; 0 before the first one.
static std::atomic<int64_t> last_tick_ns(0);
// Set by a made-up call; the frame loop then starts the schedule afresh.
static std::atomic<bool> tick_restart_wanted(false);

void half_second_tick_at(int64_t now)
{
    // After a stall (the process stopped and continued, a debugger, a
    // machine that froze) Allegro's timer makes up every call it missed, all
    // at once, the first of them a period or more late. None of them is a
    // tick: the frame loop starts the schedule again from the moment it
    // went on, so that the colon and the beep keep their rhythm instead of
    // a burst of beeps or a beep off the beat.
    int64_t last = last_tick_ns.load(std::memory_order_relaxed);
    if (last != 0 && (now - last < TICK_BURST_NS || now - last >= TICK_STALL_NS)) {
        tick_restart_wanted.store(true, std::memory_order_relaxed);
        wake_frame_loop();
        return;
    }
    last_tick_ns.store(now, std::memory_order_relaxed);

    uint8_t flag = (uint8_t)(blink_flag.load(std::memory_order_relaxed) ^ 1);
    blink_flag.store(flag, std::memory_order_relaxed);
    if (flag == 0)
        play_cue(cue_beep);
    // The colon changes with the flag: the loop wakes to draw it.
    wake_frame_loop();
}
END_OF_FUNCTION(half_second_tick_at)

void half_second_tick()
{
    half_second_tick_at(monotonic_ns());
}
END_OF_FUNCTION(half_second_tick)

void start_half_second_tick()
{
    LOCK_FUNCTION(half_second_tick);
    LOCK_FUNCTION(half_second_tick_at);
    LOCK_VARIABLE(blink_flag);
    LOCK_VARIABLE(cue_beep);
    LOCK_VARIABLE(cue_volume);
    LOCK_VARIABLE(last_tick_ns);
    LOCK_VARIABLE(tick_restart_wanted);
    last_tick_ns.store(0);
    tick_restart_wanted.store(false);
    install_int(half_second_tick, TICK_PERIOD_MS);
}

void resume_tick_at(int64_t now)
{
    last_tick_ns.store(now, std::memory_order_relaxed);
    blink_flag.store(0, std::memory_order_relaxed);
    play_cue(cue_beep);
    // The colon has changed: the loop wakes to draw it.
    wake_frame_loop();
}

void keep_tick_rhythm()
{
    // Installed afresh, the tick's next call is one period from now. Once
    // remove_int returns, no call of the tick runs or is pending; the calls
    // of the burst that came meanwhile asked for this same start.
    if (tick_restart_wanted.exchange(false)) {
        remove_int(half_second_tick);
        tick_restart_wanted.store(false);
        resume_tick_at(monotonic_ns());
        install_int(half_second_tick, TICK_PERIOD_MS);
    }
}

void stop_half_second_tick()
{
    remove_int(half_second_tick);
}
