// The frame schedule that the loop's waits (loop/pacing) keep:
// frames FRAMES_PER_SECOND a second on the monotonic clock. A late frame starts a
// new schedule instead of a burst of catch-up frames.
#pragma once

#include <cstdint>

// The schedule starts again: the next frame is due one period after `now_ns`.
void restart_frame_schedule(int64_t now_ns);

// Moves on to the next frame. True, with when it is due in `due_ns`, when
// that is still to come; false when it is already late, and the schedule
// then starts again from `now_ns` (the frame runs at once).
bool next_frame_due(int64_t now_ns, int64_t *due_ns);
