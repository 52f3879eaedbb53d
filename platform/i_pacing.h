// Frame pacing. The loop runs at 70 frames a second, the refresh rate of the
// 320x200 mode the panel was drawn for, so that counts of frames (the
// 64-frame wipe-in, the 300-frame error hold) last as long as they were
// meant to. The wait sleeps until the next frame is due on the monotonic
// clock; a late frame starts a new schedule instead of a burst of catch-up
// frames.
//
// While nothing on the panel can change, the loop does not run frames at
// all: it sleeps until something wakes it (a key, the half-second tick, the
// next minute, the close button, a signal), then paces again from there.
#pragma once

#include <cstdint>

enum { FRAMES_PER_SECOND = 70 };

// Starts the schedule: the next frame is due one period from now.
void start_frame_pacing();

// Sleeps until the next frame is due. While Allegro's background thread is
// held (i_park), the wait runs its rounds as they are needed.
void wait_for_next_frame();

// Sleeps until wake_frame_loop is called, or at most max_ms; the schedule
// then starts again from now, so the next frame runs at once.
void sleep_until_woken(int max_ms);

// sleep_until_woken for the frame loop at rest: Allegro's background thread
// is held from here on (i_park), until the loop lets it go, so the frames a
// tick wakes run with it held as well.
void rest_until_woken(int max_ms);

// Ends sleep_until_woken, now or, if the loop is not asleep, the next time
// it goes to sleep. Safe to call from a signal handler and from Allegro's
// timer and input threads.
void wake_frame_loop();

// Nanoseconds on the monotonic clock.
int64_t monotonic_ns();
