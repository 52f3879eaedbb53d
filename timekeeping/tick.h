// The half-second tick: Allegro's timer service calls it every 500 ms. It
// toggles the blink flag and sounds the beep each time it clears the flag.
//
// After a stall (the process stopped and continued) the missed ticks are
// dropped; the beep sounds once as the program goes on, the colon lights,
// and the tick runs every 500 ms from that moment, so the beeps are a
// second apart counted from that beep.
#pragma once

#include <atomic>
#include <cstdint>

// 0 (clear) or 1. Written by the tick, and by the frame loop when it starts
// the tick again after a stall (the tick is removed meanwhile); the colon
// lights are drawn while it is clear. Read from the main thread without a
// lock.
extern std::atomic<uint8_t> blink_flag;

enum { TICK_PERIOD_MS = 500 };
// A call that comes sooner than this after the last tick is one that
// Allegro's timer makes up after a stall.
static const int64_t TICK_BURST_NS = 250000000LL;
// A call that comes this long after the last tick, a whole period late, is
// the first that Allegro's timer makes up after a stall.
static const int64_t TICK_STALL_NS = 1000000000LL;

void half_second_tick();

// The tick as it runs at `now_ns` on the monotonic clock.
void half_second_tick_at(int64_t now_ns);

// Locks the tick's code and data and installs it with a 500 ms period.
void start_half_second_tick();
void stop_half_second_tick();

// Called by the frame loop every frame: after a stall, starts the tick's
// schedule again from now, so the next tick comes one period later.
void keep_tick_rhythm();

// The tick as it goes on after a stall at `now_ns`: the flag cleared and
// the beep, and the schedule counted from `now_ns`. The tick must not be
// installed meanwhile.
void resume_tick_at(int64_t now_ns);
