// What the in-process tests share: a private X server, the Allegro services
// started on it as the program starts them, a scratch directory as the
// current directory, and a clock of the test's own.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include <string>

struct BITMAP;
struct SAMPLE;

#include "timekeeping/time_slots.h"

// The PanelTime that read_clock returns while a test runs.
extern PanelTime test_clock_reading;

// The program's assets (the committed pictures and samples).
std::string assets_dir();

// The names on the asset list, assets/LIST, in its order.
std::vector<std::string> asset_names();

// Copies the named asset file, or every file on the asset list, into the
// current directory.
void copy_asset(const char *name);
void copy_all_assets();

// Writes bytes to a file in the current directory.
void write_file(const char *name, const std::string &bytes);
std::string read_file(const char *name);
bool file_exists(const char *name);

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

// Success when two times agree in every field; otherwise says how they differ.
::testing::AssertionResult same_time(PanelTime got, PanelTime want);

// How many of the 320x200 pixels differ between two bitmaps.
int pixels_differing(BITMAP *a, BITMAP *b);

// Puts every global of the frame loop, the slots and the sprite objects
// back to their start values and empties the key buffer and key state.
void reset_program_state();
