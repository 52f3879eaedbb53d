// Frame pacing. The loop runs at 70 frames a second, the refresh rate of the
// 320x200 mode the panel was drawn for, so that counts of frames (the
// 64-frame wipe-in, the 300-frame error hold) last as long as they were
// meant to. The wait sleeps until the next frame is due on the monotonic
// clock; a late frame starts a new schedule instead of a burst of catch-up
// frames.
#pragma once

enum { FRAMES_PER_SECOND = 70 };

// Starts the schedule: the next frame is due one period from now.
void start_frame_pacing();

// Sleeps until the next frame is due.
void wait_for_next_frame();
