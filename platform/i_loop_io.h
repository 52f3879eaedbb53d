// The one wait that each system provides (platform/x11/i_loop_io,
// platform/win/i_loop_io), on which the portable pacing (loop/pacing)
// builds. Each time round a wait runs the portable step it is given (the
// tick's deadline) and does the system's own work (loop_system_work), then
// sleeps no later than when either is next due.
#pragma once

#include <cstdint>

// The portable step between frames: `run(now_ns)` does what is due by then
// and `due_ns()` says when it is next due (INT64_MAX when nothing is).
struct LoopStep {
    void (*run)(int64_t now_ns);
    int64_t (*due_ns)();
};

// Makes what the wait waits on (a pipe, an event); later calls do nothing.
void open_loop_wait();

// True when wake_frame_loop can end a wait: what it needs was made.
bool loop_wait_wakeable();

// Waits until the monotonic clock reaches `until_ns`, then returns false.
// With `wakeable`, returns early, true, once wake_frame_loop is called (or
// was since the last such wait).
bool loop_wait(int64_t until_ns, bool wakeable, LoopStep step);

// A wait under way takes a step's new due time at once.
void poke_loop_wait();

// Ends a wakeable wait, now or, if none is under way, the next one. Safe to
// call from a signal handler and from any thread.
void wake_frame_loop();

// What the system itself leaves to the loop's waits, done once each time
// round and before each wait: on X11 the X connection's input and output
// and the sound device; nothing on Windows, where Allegro's own threads do
// it. loop_system_work_due_ns is when it is next needed without a wake-up
// (INT64_MAX when only input can bring it).
void loop_system_work();
int64_t loop_system_work_due_ns();
