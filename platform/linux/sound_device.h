// The program's own digital driver (platform/linux/i_sound.cpp): ALSA's
// default device, fed from Allegro's mixer by the main loop's waits rather
// than by a thread of its own. What a side's waits (platform/x11/i_loop_io)
// call, and what tests and benchmarks watch.
#pragma once

#include <allegro.h>
#include <cstdint>

// The driver's id, for install_sound and the menu's table.
#define DIGI_VORNQUIST_ALSA AL_ID('V', 'Q', 'A', 'L')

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
