// The sound drivers the menu offers, and starting one.
#pragma once

// install_sound with the driver, MIDI_NONE and no configuration path. What
// the system's audio libraries write to standard error while a driver is
// probed (ALSA reports every missing card there) is kept off the user's
// terminal; the program prints nothing after the console dialogue.
int install_digital_driver(int driver_id);
