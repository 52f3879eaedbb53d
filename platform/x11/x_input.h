// What the X11 side's files offer each other (platform/x11/x_input.cpp,
// x_display.cpp) for the main loop's waits (platform/linux/i_loop_io.cpp):
// the X connection, whose input the frame loop hands to Allegro's own X
// handler, and the display's work before each wait.
#pragma once

// From here on the loop runs Allegro's X input handler itself and Allegro's
// background thread is stopped, until give_back_x_input. Returns false,
// changing nothing, where that cannot be done (the thread then goes on as
// usual).
bool take_over_x_input();
void give_back_x_input();
bool x_input_taken_over();

// The X connection's descriptor, -1 without one; whether Xlib holds events
// it has read but nobody handled.
int x_input_fd();
bool x_input_queued();

// Runs Allegro's X input handler once: the keys, the close button, focus,
// uncovered parts of the window (redrawn from what the window shows, and
// sent on at once); then a new size the window manager gave the window.
void handle_x_input();

// Before each wait: the display's own requests, then what was drawn, sent
// to the server (once the loop has taken the input over).
void send_x_output();

// Before each wait: what was drawn on the window's own bitmap (at a size
// other than the mode's) put in the window, and a full-screen request
// made again once it is due.
void display_before_wait();
