// What both in-process test binaries share: the program's assets, files in
// the current directory (each test process works in a scratch directory of
// its own), the tests' clock, and waits with a bound.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "timekeeping/frame_state.h"
#include "timekeeping/time_slots.h"

// The frame loop's state that a test drives the steps with, as it is
// before the first frame when the test starts.
extern FrameState test_frame;

// The PanelTime that read_clock returns while a test runs: each test
// process's environment makes test_clock the clock source.
extern PanelTime test_clock_reading;
PanelTime test_clock();

// Makes a new directory under /tmp, its name starting with `prefix`, and
// makes it the current directory. Returns its path, or "" when that failed.
std::string enter_scratch_directory(const char *prefix);
// Removes the directory and everything in it.
void remove_scratch_directory(const std::string &dir);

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

// Success when two times agree in every field; otherwise says how they differ.
::testing::AssertionResult same_time(PanelTime got, PanelTime want);

inline void pause_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits (at most timeout_ms) until `done` holds.
template <typename Done>
bool wait_until(Done done, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited++) {
        if (done())
            return true;
        pause_ms(1);
    }
    return done();
}
