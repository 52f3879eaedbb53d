// Quitting the way a desktop user does (a quit signal, a console event, the
// window's close button, platform/i_signal.h), the same on every system:
// once the frame loop runs, a quit is a request that it ends at the start
// of the next frame, exactly as ESC does, so the shut-down sequence runs
// and the destination is saved.
#pragma once

// From here on a quit is a request to the frame loop.
void begin_quit_requests();

// Asks the frame loop to end and wakes it (the window's close button, and a
// quit signal once the loop takes requests). Safe from a signal handler and
// from any thread.
void request_quit();

bool quit_requested();

// What the system's handlers call for a quit signal or event: once
// begin_quit_requests was called, requests the quit and returns true;
// before, returns false, and the handler ends the program at once. Safe
// from a signal handler and from any thread.
bool quit_to_frame_loop();
