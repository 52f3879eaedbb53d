// The monotonic clock that the loop's pacing, the tick and the sound
// device count time on.
#pragma once

#include <cstdint>

// Nanoseconds on the monotonic clock.
int64_t monotonic_ns();
