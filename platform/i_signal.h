// The system's quit signals and events: SIGINT, SIGTERM and SIGHUP on
// Linux, the console's control events on Windows; and the fatal signals,
// which put the terminal's modes back before the program ends.
#pragma once

// Installs the handlers, once, after allegro_init (which puts handlers of
// its own on some of these signals) and before the console dialogue. A
// quit calls `quit`: true when the frame loop took it as a request (it
// then ends at the start of its next frame, exactly as ESC does); false
// before the loop runs, and the program ends at once, with the terminal's
// modes put back. `quit` must be safe in a signal handler.
void install_signal_handlers(bool (*quit)());
