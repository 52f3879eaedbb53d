// Quitting the way a desktop user does: SIGINT, SIGTERM, SIGHUP and the
// window's close button. Once the frame loop runs they ask it to end at the
// start of the next frame, exactly as ESC does, so the shut-down sequence
// runs and the destination is saved. Before that they end the program at
// once, with the terminal's modes put back.
#pragma once

// Installs the handlers, once, after allegro_init (which puts handlers of
// its own on some of these signals) and before the console dialogue.
void install_signal_handlers();

// From here on a quit signal is a request to the frame loop.
void begin_quit_requests();

// Called by the window's close button (and by a quit signal in the loop).
void request_quit();

bool quit_requested();
