// How the program is started: the command line and the settings file.
//
// Both change only how the panel is shown (its scale, full screen), how
// loud its cues are and whether the sound menu is answered in advance;
// nothing of what the panel does.
#pragma once

enum { SCALE_MIN = 1, SCALE_MAX = 16, VOLUME_MAX = 100, SOUND_ENTRIES = 4 };

// A field that neither the command line nor the settings file set.
enum { OPTION_UNSET = -1 };

struct LaunchOptions {
    int scale;       // 1 to 16; unset: chosen from the monitor's height
    int fullscreen;  // 0 or 1
    int volume;      // percent, 0 to 100, of every cue's full level
    int sound;       // the sound menu's entry, 1 to 4; unset: the dialogue asks
    int window_system;  // a DisplayChoice (platform/i_display.h); unset:
                        // VORNQUIST_WINDOW_SYSTEM, else the session's own
};

// The window system asked for by name, "wayland" or "x11", as a
// DisplayChoice; -1 for any other name.
int window_system_named(const char *name);

// Every field unset: what the command line and then the settings file
// fill, the command line first.
extern const LaunchOptions UNSET_OPTIONS;

// Reads the command line into `options` with getopt_long, so a long
// option may be shortened to any unique beginning and takes its value as
// the next argument or after '='. Returns true when the program goes on.
// Otherwise it has printed the usage or the version (exit status 0), or one
// line naming what is wrong and a pointer to --help on standard error
// (exit status 2), sets `exit_status` and returns false. Touches nothing
// else.
bool read_command_line(int argc, char **argv, LaunchOptions *options, int *exit_status);

// Reads the [vornquist] section of the settings file with Allegro's
// configuration routines (so it needs allegro_init) into the fields of
// `options` the command line left unset, then puts Allegro's own configuration back. A
// missing file is silent; a bad value is reported in one line on standard
// error and left unset. The file is never written.
void read_settings_file(LaunchOptions *options);

// The defaults for whatever is still unset, except the scale, which the
// window chooses from the monitor.
void apply_option_defaults(LaunchOptions *options);
