#include "timekeeping/tick.h"

#include <atomic>

#include "loop/pacing.h"
#include "platform/i_clock.h"
#include "platform/i_loop_io.h"
#include "platform/i_time_zone.h"
#include "sound/cues.h"

static std::atomic<uint8_t> blink(0);

static const int64_t PERIOD_NS = (int64_t)TICK_PERIOD_MS * 1000000LL;

// When the tick is next due; 0 before the first.
static std::atomic<int64_t> due_ns(0);
// Between start and stop the waits keep the tick's deadline; a stopped
// tick can still be driven by hand (the tests do).
static std::atomic<bool> ticking(false);

void half_second_tick_at(int64_t now)
{
    int64_t due = due_ns.load();
    if (due == 0)
        due = now;
    uint8_t flag;
    int64_t next;
    if (now - due >= TICK_BURST_NS) {
        // After a stall: the beep now, and the rhythm from here.
        flag = 0;
        next = now + PERIOD_NS;
    } else {
        flag = (uint8_t)(blink.load() ^ 1);
        // On the schedule, not from when the wait ended: no drift.
        next = due + PERIOD_NS;
    }
    blink.store(flag);
    if (flag == 0)
        play_cue(cue_beep);
    due_ns.store(next);
    if (ticking.load())
        keep_deadline(half_second_tick_at, next);
    // The frame it wakes reads the present time in the zone the system has
    // now: a zone changed meanwhile shows within half a second. At rest the
    // tick's frames are the only ones, so this is where the loop looks.
    reread_time_zone();
    // The colon changes with the flag: the loop wakes to draw it.
    wake_frame_loop();
}

uint8_t blink_flag()
{
    return blink.load(std::memory_order_relaxed);
}

void set_blink_flag(uint8_t flag)
{
    blink.store(flag);
}

int64_t next_tick_ns()
{
    return due_ns.load();
}

void start_half_second_tick()
{
    int64_t first = monotonic_ns() + PERIOD_NS;
    due_ns.store(first);
    ticking.store(true);
    keep_deadline(half_second_tick_at, first);
}

void stop_half_second_tick()
{
    ticking.store(false);
    keep_deadline(nullptr, 0);
}
