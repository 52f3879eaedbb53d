#include "app/options.h"
#include "platform/i_display.h"
#include "platform/i_console.h"
#include "platform/i_files.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <unistd.h>

const LaunchOptions UNSET_OPTIONS = {OPTION_UNSET, OPTION_UNSET, OPTION_UNSET, OPTION_UNSET, OPTION_UNSET};

// The project's version, from the build (CMake's project version), as the
// package and its metadata have it.
static const char VERSION_TEXT[] = "vornquist " VORNQUIST_VERSION "\n";

static const char USAGE_TEXT[] =
    "Usage: vornquist [OPTION]...\n"
    "A desk clock: a time panel with the Destination Time, the present time\n"
    "and the Last Time Departed. It starts with a short dialogue, an\n"
    "introduction and a sound menu: in the terminal it was started from, or\n"
    "in its window when it was started with no terminal and no input.\n"
    "\n"
    "Options:\n"
    "  --scale N          show the 320x200 panel N times as large, N from 1\n"
    "                     to 16 (default: the largest whose window is at most\n"
    "                     half the monitor's height)\n"
    "  --fullscreen       cover the whole monitor, the panel at the largest\n"
    "                     whole scale that fits, centred on black\n"
    "  --volume PERCENT   the level of every sound, 0 (silent) to 100 (default)\n"
    "  --sound N          answer the sound menu with N (1 to 4) and skip the\n"
    "                     introduction and the menu\n"
    "  --window-system S  open the window on S, wayland or x11 (default: the\n"
    "                     session's own, Wayland where WAYLAND_DISPLAY is set\n"
    "                     and the compositor answers, else X11)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Keys in the window:\n"
    "  0-9     the next digit of the Destination Time, MM DD YYYY HH MM\n"
    "  Enter   commit twelve digits\n"
    "  F1      save the panel as screen00.bmp ... screen99.bmp\n"
    "  Esc     quit; the Destination Time is kept in lasttime\n"
    "\n";


// The values an option or a setting may take.
struct OptionDesc {
    const char *name;   // the setting's key; the option is "--" and the name
    int LaunchOptions::*field;
    int low, high;
    const char *allowed;  // said when a value is out of range
    const char *instead;  // what a bad value in the settings file leaves
};

enum { ROW_SCALE, ROW_FULLSCREEN, ROW_VOLUME, ROW_SOUND };

static const OptionDesc OPTIONS[] = {
    {"scale", &LaunchOptions::scale, SCALE_MIN, SCALE_MAX, "a whole number from 1 to 16", "using the default"},
    {"fullscreen", &LaunchOptions::fullscreen, 0, 1, "0 or 1", "using the default"},
    {"volume", &LaunchOptions::volume, 0, VOLUME_MAX, "a whole number from 0 to 100", "using the default"},
    {"sound", &LaunchOptions::sound, 1, SOUND_ENTRIES, "a whole number from 1 to 4", "the sound menu asks"},
};

// A value in the option's range, written in decimal digits only; -1
// otherwise.
static int parse_value(const OptionDesc *o, const char *text)
{
    if (text[0] == '\0' || strlen(text) > 3)
        return -1;
    int v = 0;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return -1;
        v = v * 10 + (*c - '0');
    }
    return v >= o->low && v <= o->high ? v : -1;
}

static int usage_error()
{
    fputs("Try 'vornquist --help'.\n", stderr);
    return 2;
}

// getopt_long's table. An option with a value returns its row in OPTIONS;
// the others return these.
enum { OPT_FULLSCREEN = 100, OPT_HELP, OPT_VERSION, OPT_WINDOW_SYSTEM };

static const struct option LONG_OPTIONS[] = {
    {"scale", required_argument, nullptr, ROW_SCALE},
    {"volume", required_argument, nullptr, ROW_VOLUME},
    {"sound", required_argument, nullptr, ROW_SOUND},
    {"fullscreen", no_argument, nullptr, OPT_FULLSCREEN},
    {"window-system", required_argument, nullptr, OPT_WINDOW_SYSTEM},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

int window_system_named(const char *name)
{
    if (strcmp(name, "wayland") == 0)
        return DISPLAY_WAYLAND;
    if (strcmp(name, "x11") == 0)
        return DISPLAY_X11;
    return -1;
}

// What read_options returns when the program goes on.
enum { GOES_ON = -1 };

// One reading of the command line: GOES_ON, or the exit status. `quiet`
// reads it without a word, to learn whether it has anything to say.
static int read_options(int argc, char **argv, bool quiet, LaunchOptions *options)
{
    // getopt's messages start with argv[0], which is the installed
    // program's full path when the launcher runs it; they name the command
    // the user typed instead. argv[0] is put back before returning.
    char *given_name = argv[0];
    argv[0] = const_cast<char *>("vornquist");
    // 0 starts getopt afresh, so the command line can be read more than once.
    optind = 0;
    opterr = quiet ? 0 : 1;
    console_name_for_messages(argv[0]);
    int status = GOES_ON;
    while (status == GOES_ON) {
        int c = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr);
        if (c == -1)
            break;
        if (c == OPT_HELP) {
            if (!quiet) {
                fputs(USAGE_TEXT, stdout);
                fputs(USAGE_FILES_TEXT, stdout);
            }
            status = 0;
        } else if (c == OPT_VERSION) {
            if (!quiet)
                fputs(VERSION_TEXT, stdout);
            status = 0;
        } else if (c == OPT_FULLSCREEN) {
            options->fullscreen = 1;
        } else if (c == OPT_WINDOW_SYSTEM) {
            int v = window_system_named(optarg);
            if (v < 0) {
                if (!quiet)
                    fprintf(stderr, "vornquist: invalid value '%s' for '--window-system' (wayland or x11)\n",
                            optarg);
                status = quiet ? 2 : usage_error();
            } else {
                options->window_system = v;
            }
        } else if (c >= 0 && c < (int)(sizeof OPTIONS / sizeof OPTIONS[0])) {
            const OptionDesc *o = &OPTIONS[c];
            int v = parse_value(o, optarg);
            if (v < 0) {
                if (!quiet)
                    fprintf(stderr, "vornquist: invalid value '%s' for '--%s' (%s)\n", optarg, o->name, o->allowed);
                status = quiet ? 2 : usage_error();
            } else {
                options->*(o->field) = v;
            }
        } else {
            // getopt_long has said what is wrong.
            status = quiet ? 2 : usage_error();
        }
    }
    if (status == GOES_ON && optind < argc) {
        if (!quiet)
            fprintf(stderr, "vornquist: unexpected argument '%s'\n", argv[optind]);
        status = quiet ? 2 : usage_error();
    }
    console_name_for_messages(nullptr);
    argv[0] = given_name;
    return status;
}

bool read_command_line(int argc, char **argv, LaunchOptions *options, int *exit_status)
{
    if (read_options(argc, argv, true, options) == GOES_ON)
        return true;
    // Something to say: where it can be seen (on Windows the console the
    // program was started from), then said.
    console_open_for_messages();
    *exit_status = read_options(argc, argv, false, options);
    console_close_for_messages();
    return false;
}

void read_settings_file(LaunchOptions *options)
{
    char path[4096];
    if (!settings_file_path(path, (int)sizeof path))
        return;
    if (access(path, F_OK) != 0)
        return;  // no settings: the defaults
    if (access(path, R_OK) != 0) {
        fprintf(stderr, "vornquist: cannot read the settings file %s: %s; using the defaults\n", path,
                strerror(errno));
        return;
    }

    // Allegro keeps one current configuration, its own (allegro.cfg), which
    // the sound drivers read later: ours is pushed over it and popped again.
    push_config_state();
    set_config_file(path);
    for (const OptionDesc &o : OPTIONS) {
        const char *text = get_config_string("vornquist", o.name, nullptr);
        if (text == nullptr)
            continue;
        int v = parse_value(&o, text);
        if (v < 0) {
            fprintf(stderr, "vornquist: %s: %s = '%s' is not %s; %s\n", path, o.name, text, o.allowed,
                    o.instead);
            continue;
        }
        if (options->*(o.field) == OPTION_UNSET)
            options->*(o.field) = v;
    }
    pop_config_state();
}

void apply_option_defaults(LaunchOptions *options)
{
    if (options->fullscreen == OPTION_UNSET)
        options->fullscreen = 0;
    if (options->volume == OPTION_UNSET)
        options->volume = VOLUME_MAX;
}
