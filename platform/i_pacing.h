// What each system adds to the frame loop's pacing (loop/pacing): how many
// quiet frames it runs before it sleeps, and what changes while the frame
// loop runs.
#pragma once

// Entry-phase frames with nothing to do in a row before the loop sleeps.
// One where the loop's own waits handle the keys (X11): a key has reached
// Allegro's key buffer before the wait returns. Two where Allegro's input
// thread does (Windows): it wakes the loop a moment before it fills the
// buffer, and the second frame looks again.
extern const int quiet_frames_before_sleep;

// From here on the waits are the frame loop's, until leave_frame_loop. On
// X11 they run Allegro's X input handler themselves and Allegro's
// background thread, left with nothing to do, is stopped; on Windows, where
// Allegro's threads wait on events, they wait to the millisecond instead of
// to the system's default tick.
void enter_frame_loop();
void leave_frame_loop();
