// The quit requests both systems' handlers make (i_signal.h): a flag the
// frame loop reads, and whether the loop takes requests yet.
#pragma once

// True once begin_quit_requests was called: a quit signal or event is then
// a request to the loop (request_quit), not the end of the program. Safe
// from a signal handler and from any thread.
bool loop_takes_quit_requests();
