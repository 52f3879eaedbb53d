// The frame loop and the shut-down sequence.
#pragma once

#include <cstdint>

#include "timekeeping/frame_state.h"

// Frames run so far, for tests and benchmarks that watch the loop; from
// any thread.
uint32_t frames_run();

// One frame, on the loop's state `frame`. Returns false, having done
// nothing, when ESC is held down or a quit was requested; otherwise
// composes the frame, does the work of its phase and puts it on the
// screen, and returns true.
bool frame_step(FrameState *frame);

// Frames at the paced rate until frame_step ends the loop; while the entry
// phase has nothing to do, the loop sleeps until something can change.
void run_frame_loop(FrameState *frame);

// Stops the tick, sounds the shutdown cue, shows the bare panel and saves
// the destination.
void shut_down(const FrameState &frame);
