// The half-second tick: Allegro's timer service calls it every 500 ms. It
// toggles the blink flag and sounds the beep each time it clears the flag.
#pragma once

#include <atomic>
#include <cstdint>

// 0 (clear) or 1. Written only by the tick; the colon lights are drawn while
// it is clear. Read from the main thread without a lock.
extern std::atomic<uint8_t> blink_flag;

void half_second_tick();

// Locks the tick's code and data and installs it with a 500 ms period.
void start_half_second_tick();
void stop_half_second_tick();
