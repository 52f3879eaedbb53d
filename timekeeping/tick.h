// The half-second tick: every 500 ms it toggles the blink flag and sounds
// the beep each time it clears the flag. The main loop keeps its deadline
// (loop/pacing: keep_deadline), whatever the loop is waiting for.
#pragma once

#include <cstdint>

// The blink flag: 0 (clear) or 1. Written by the tick; the colon lights are
// drawn while it is clear. From any thread. set_blink_flag starts it (and
// tests drive it) from a value of the caller's.
uint8_t blink_flag();
void set_blink_flag(uint8_t flag);

enum { TICK_PERIOD_MS = 500 };
// A tick this late or later comes after a stall (the process was stopped
// and continued, a debugger, a machine that froze): the ticks missed are
// dropped, the beep sounds at once and the schedule starts again from then.
static const int64_t TICK_BURST_NS = 250000000LL;

// The tick as it runs at `now_ns` on the monotonic clock, when it was due
// at the deadline the last tick (or the start) set; sets the next one.
void half_second_tick_at(int64_t now_ns);

// When the next tick is due, on the monotonic clock; 0 before the first.
int64_t next_tick_ns();

// The first tick half a second from now.
void start_half_second_tick();
void stop_half_second_tick();
