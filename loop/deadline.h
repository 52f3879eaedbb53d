// The timed deadline that every wait of the loop keeps (the tick's): one
// function and when it is due. The same on every system; each system's one
// wait (its i_loop_io) calls keep_the_deadline and sleeps no later than
// deadline_due_ns.
#pragma once

#include <cstdint>

// Sets the function and when it is due; a null `run` sets none. Safe from
// any thread; the caller then wakes a wait under way.
void set_deadline(void (*run)(int64_t now_ns), int64_t due_ns);

// When the deadline is due on the monotonic clock; INT64_MAX when none is
// set.
int64_t deadline_due_ns();

// Calls the deadline's function if it is due by `now_ns`. It is taken
// before the call, which sets the next one itself.
void keep_the_deadline(int64_t now_ns);
