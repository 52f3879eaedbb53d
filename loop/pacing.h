// Frame pacing and the main loop's waits. The loop runs at 70 frames a
// second, the refresh rate of the 320x200 mode the panel was drawn for, so
// that counts of frames (the 64-frame wipe-in, the 300-frame error hold)
// last as long as they were meant to. The wait sleeps until the next frame
// is due on the monotonic clock; a late frame starts a new schedule instead
// of a burst of catch-up frames.
//
// While nothing on the panel can change, the loop does not run frames at
// all: it sleeps until something wakes it (a key, the half-second tick, the
// next minute, the close button, a signal), then paces again from there.
//
// Every wait, whatever it waits for, also keeps the timed deadline (the
// tick's, loop/deadline) and does what the system leaves to the loop (on
// X11: the X connection and the sound device; platform/i_loop_io.h). The
// schedule and these waits are the same on every system; each system
// provides the clock (platform/i_clock.h), the one wait they are built on
// (platform/i_loop_io.h) and what the frame loop changes
// (platform/i_pacing.h).
#pragma once

#include <cstdint>

enum { FRAMES_PER_SECOND = 70 };

// Starts the schedule: the next frame is due one period from now.
void start_frame_pacing();

// Sleeps until the next frame is due.
void wait_for_next_frame();

// Sleeps until wake_frame_loop (platform/i_loop_io.h) is called, or at
// most max_ms; the schedule then starts again from now, so the next frame
// runs at once.
void sleep_until_woken(int max_ms);

// Waits `ms` milliseconds, woken by nothing but still keeping the deadline
// and the input and sound (the commit's pause, the start-up and shut-down
// pauses).
void pause_for_ms(int ms);

// From now on every wait calls `run(now_ns)` once the monotonic clock
// reaches `due_ns`; `run` sets the next deadline itself (or none, with a
// null `run`). Safe from any thread: a wait under way takes the new
// deadline at once.
void keep_deadline(void (*run)(int64_t now_ns), int64_t due_ns);
