// The timed deadline that every wait of the loop keeps (the tick's): one
// function and when it is due. The pacing (loop/pacing) hands
// keep_the_deadline and deadline_due_ns to each system's one wait
// (platform/i_loop_io.h), which calls the one and sleeps no later than the
// other.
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
