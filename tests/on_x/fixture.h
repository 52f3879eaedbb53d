// What the in-process tests that need the X server share: a private X
// server, the Allegro services started on it as the program starts them,
// and, from tests/shared/fixture.h, a scratch directory as the current directory and a
// clock of the test's own.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "shared/fixture.h"

struct BITMAP;
struct SAMPLE;

// Loads the panel picture and the eight sprite objects from the current
// directory and places the month sprites, as start-up does.
void load_panel_and_sprites();

// How many of the mixer's voices are playing the sample right now; how
// many times the cue was started since the last stop_all_voices; and a way
// to silence them all between steps of a test.
int voices_playing(SAMPLE *sample);

// The threads Allegro started (its background thread; no timer thread, as
// the program starts none), by their ids.
const std::vector<long> &allegro_thread_ids();
int cues_started(SAMPLE *sample);
void stop_all_voices();

// Context switches of a thread of this process so far: how often it woke.
// The voluntary ones alone are the times it slept, which another busy
// thread on the machine does not add to.
long thread_wakes(long tid);
long thread_sleeps(long tid);

// How many of the 320x200 pixels differ between two bitmaps.
int pixels_differing(BITMAP *a, BITMAP *b);

// A key pressed and released through the X server, at the panel's window;
// `sym` is an X KeySym (<X11/keysym.h>).
void press_key(unsigned long sym);

// Puts every global of the frame loop, the slots and the sprite objects
// back to their start values and empties the key buffer and key state.
void reset_program_state();
