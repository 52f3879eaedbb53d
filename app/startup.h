// Start-up: the graphics library and the settings, then (after the
// dialogue, app/dialogue.h) the library services, the loading of the
// panel's pictures and sounds, and the first values of the slots.
#pragma once

#include "app/options.h"
#include "timekeeping/frame_state.h"

// A start that cannot go on: "vornquist: " and the reason, formatted as by
// printf, on standard error, and the program ends with status 1.
[[noreturn]] void start_failed(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Starts the graphics library and reads the settings file into `options`
// (which may answer the sound menu), then fills in the defaults. Prints one line on standard error and exits with status 1
// when the library cannot start (no X display).
void start_library(LaunchOptions *options);

// The keyboard service, and the frame loop woken by keys: installed by the
// first call (the window dialogue's, or start-up's), kept by the others.
void start_keyboard();

// Everything between the menu key and the first frame, as `options` ask,
// `frame` the frame loop's state made ready for it: the slots filled from the clock and
// lasttime. Prints one line on standard error and exits with status 1 when
// the window cannot be opened or the panel picture cannot be used.
void start_up(FrameState *frame, const LaunchOptions &options, int menu_key);
