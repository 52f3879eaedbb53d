// Holding Allegro's background thread still while the frame loop sleeps.
//
// Under X11 Allegro runs one background thread that wakes every millisecond
// and, every 10 ms, runs a round of its callbacks: the X input handler
// (which begins with a round trip to the X server) and the sound driver's
// mixing. At rest nothing needs most of those rounds, so the sleeping loop
// holds the thread ("parks" it) and lets it run single rounds only when
// they are needed: when the X connection has input, after a present so the
// picture reaches the server, and while a cue is being mixed.
#pragma once

struct SAMPLE;

// Starts counting the background thread's rounds and watching the mixer
// from them. Called once the window, the keyboard and the sound driver are
// installed (their functions then come first in a round), before any cue
// whose end a later park must wait for.
void watch_background_rounds();

// Runs one round of the background thread, so that what was last put on
// the screen is sent to the X server, and then holds the thread. Returns
// false, holding nothing, where Allegro's background thread cannot be held
// this way (then it keeps running as usual).
bool park_background_thread();

// Lets the thread run freely again, once the device is topped up for a cue
// not yet mixed (prime_dry_sound_card).
void unpark_background_thread();

// While parked: lets the thread run exactly one round of its callbacks
// and holds it again; first the device is topped up for a cue not yet
// mixed (prime_dry_sound_card), so that no round mixes it into a dry one. With `for_x`, the round handles X input and what it
// drew (a window uncovered is redrawn in it) is sent on to the X server;
// without, the round only mixes sound and leaves X alone.
void run_background_round(bool for_x);

// The X connection's descriptor, readable when the server has sent
// something; -1 without a display.
int x_input_fd();

// True when Xlib has already read events that no round has handled yet.
bool x_input_queued();

// True while a cue is playing, and for a little while after the last one
// ended, until the driver has certainly been handed the last samples the
// mixer made.
bool sound_needs_rounds();

// While parked, when a cue is about to be mixed: if the sound device has
// run dry or low, tops it up with silence before the cues that have not yet
// started, so that they sound as late after they start as they do when the
// device is fed all along (a buffer's worth), and the beeps keep their
// rhythm. A cue started meanwhile (the tick's beep, on the timer thread)
// waits with them, and the silence goes on until it too is a buffer away.
void prime_dry_sound_card();

// Starts a cue's voice at `volume` (0 to 255), centred, at its own pitch,
// freed by Allegro once it ends; from any thread. While a dry device is
// being primed, the voice waits with the others.
void start_cue_voice(const SAMPLE *cue, int volume);

// Nanoseconds until a round that only mixes is worth running: a device
// that still holds a whole buffer has no room for the next period. While
// parked; 0 when it may run now.
long long ns_until_mixing_round();

// Whether the thread is held now, and the rounds it has run so far; for
// tests and benchmarks that watch it.
bool background_thread_parked();
unsigned long long background_rounds_run();

// Milliseconds between the rounds that mix a playing cue, as Allegro spaces
// them when it runs freely.
enum { BACKGROUND_ROUND_MS = 10 };
