// What the Windows side's loop I/O (platform/win/i_loop_io.cpp, which
// provides the one wait of platform/i_loop_io.h) offers the rest of the
// Windows side: how finely the waits end.
#pragma once

// From here on the waits end to the millisecond, not to the 15.6 ms of
// Windows' default tick (a frame lasts 14.3 ms), until end_fine_waits.
void begin_fine_waits();
void end_fine_waits();
