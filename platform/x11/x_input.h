// What the X11 side's files offer each other for the main loop's waits
// (platform/x11/i_loop_io.cpp, which also provides the one wait of
// platform/shared/loop_wait.h): the X connection, whose input the frame
// loop hands to Allegro's own X handler, the sound device, which the waits
// feed from Allegro's mixer through the program's own digital driver
// (platform/x11/i_sound.cpp), and the display's work before each wait
// (platform/x11/i_display.cpp).
#pragma once

#include <cstdint>

// From here on the loop runs Allegro's X input handler itself and Allegro's
// background thread is stopped, until give_back_x_input. Returns false,
// changing nothing, where that cannot be done (the thread then goes on as
// usual).
bool take_over_x_input();
void give_back_x_input();
bool x_input_taken_over();

// Runs Allegro's X input handler once: the keys, the close button, focus,
// uncovered parts of the window (redrawn from Allegro's copy of the
// screen, and sent on at once).
void handle_x_input();

// Before each wait: a full-screen request made again once it is due.
void display_before_wait();

// The sound device: when it next needs the loop, on the monotonic clock
// (INT64_MAX while it is at rest), and the loop's visit.
int64_t sound_device_due_ns();
void feed_sound_device();

// The digital driver's state, for tests and benchmarks that watch it.
struct SoundDeviceState {
    bool open;            // the program's driver is the one installed
    bool playing;         // a stream runs (not stopped or paused)
    int64_t queued_ns;    // what the device holds, as the loop counts it
    uint64_t writes;      // writes to the device so far
    uint64_t underruns;   // times the device ran dry while it played
    uint64_t pauses;      // times it was paused (or stopped) at rest
};
SoundDeviceState sound_device_state();
