// The half-second tick: Allegro's timer service calls it every 500 ms. It
// toggles the blink flag and sounds the beep each time it clears the flag.
#pragma once

#include <atomic>
#include <cstdint>

// 0 (clear) or 1. Written only by the tick; the colon lights are drawn while
// it is clear. Read from the main thread without a lock.
extern std::atomic<uint8_t> blink_flag;

enum { TICK_PERIOD_MS = 500 };
// A call that comes sooner than this after the last tick is one that
// Allegro's timer makes up after a stall.
static const int64_t TICK_BURST_NS = 250000000LL;

void half_second_tick();

// The tick as it runs at `now_ns` on the monotonic clock.
void half_second_tick_at(int64_t now_ns);

// Locks the tick's code and data and installs it with a 500 ms period.
void start_half_second_tick();
void stop_half_second_tick();

// Called by the frame loop every frame: after a stall, starts the tick's
// schedule again from now, so the next tick comes one period later.
void keep_tick_rhythm();
