// Sound cues: the driver chosen at the console menu, the fifteen samples and
// the one way in which every cue is played.
#pragma once

#include <cstdint>

struct SAMPLE;

// The menu entry that every key but 1 to 4 chooses (key 3). The driver of
// each entry is the system's own: SOUND_DRIVERS in platform/i_sound.h.
enum { SOUND_CHOICE_DEFAULT = 2 };

// Null where the file failed to load; written only during start-up.
extern SAMPLE *cue_beep;
extern SAMPLE *cue_startup;
extern SAMPLE *cue_error;
extern SAMPLE *cue_enter;
extern SAMPLE *cue_shutdown;
extern SAMPLE *cue_digit[10];

// The menu entry (0 to 3) that a menu key chooses.
int sound_choice_for_key(int menu_key);

// Starts the digital driver of the menu key's entry, with no MIDI.
void start_sound(int menu_key);

// One sample file; null when it is missing or not a WAV file that can be
// loaded safely.
SAMPLE *load_cue_sample(const char *name);

void load_cue_samples();

// The level of every cue, 0 to 255; 255, full volume, unless the user chose
// less. Written during start-up, before the tick starts.
extern int cue_volume;

// The level for a percentage of full volume; 0 is silence.
void set_cue_volume(int percent);

// Plays a cue once at the cue volume, centre pan and its own rate, and
// returns at once. A null handle is silent, and so is every cue at volume
// 0: no voice is started. Safe to call from any thread.
void play_cue(SAMPLE *cue);

// How many times a cue has been started so far (by play_cue), for tests
// and benchmarks: a short cue at rest is mixed whole at once, and its voice
// may be over by the time anyone looks.
uint32_t times_started(const SAMPLE *cue);
