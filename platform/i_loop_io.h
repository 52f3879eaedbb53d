// The one wait that each system's loop I/O provides (platform/x11/i_loop_io,
// platform/win/i_loop_io), on which the pacing of platform/shared/pacing
// builds. A wait keeps the tick's deadline and looks after what the system
// leaves to the loop while it waits.
#pragma once

#include <cstdint>

// Makes what the wait waits on (a pipe, an event); later calls do nothing.
void open_loop_wait();

// True when wake_frame_loop can end a wait: what it needs was made.
bool loop_wait_wakeable();

// Waits until the monotonic clock reaches `until_ns`, then returns false.
// With `wakeable`, returns early, true, once wake_frame_loop is called (or
// was since the last such wait).
bool loop_wait(int64_t until_ns, bool wakeable);

// A wait under way takes a deadline set since it began.
void poke_loop_wait();
