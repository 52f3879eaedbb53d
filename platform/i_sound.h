// The sound drivers the menu offers, starting one, and starting a cue.
#pragma once

#include <allegro.h>

// The digital driver of each of the console menu's four entries: the
// system's own drivers, standing for the cards the menu names.
enum { SOUND_CHOICE_COUNT = 4 };
extern const int SOUND_DRIVERS[SOUND_CHOICE_COUNT];

// install_sound with the driver, MIDI_NONE and no configuration path. What
// the system's audio libraries write to standard error while a driver is
// probed (ALSA reports every missing card there) is kept off the user's
// terminal; the program prints nothing after the console dialogue.
int install_digital_driver(int driver_id);

// Starts a cue's voice at `volume` (0 to 255), centred, at its own pitch,
// freed by Allegro once it ends; from any thread.
void start_cue_voice(const SAMPLE *cue, int volume);
