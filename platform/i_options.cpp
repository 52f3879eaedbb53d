/*
 * Fills launch_options from the command line, the settings file and built-in defaults, in falling
 * order of rank. read_command_line stores its values outright, read_settings_file fills only
 * fields still at OPTION_UNSET, and apply_option_defaults must run last, since a field it has
 * filled would no longer look unset to the settings file. Both readers go through the OPTIONS
 * table and parse_value, so a value has the same range and spelling in either place.
 */
#include "platform/i_options.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

LaunchOptions launch_options = {OPTION_UNSET, OPTION_UNSET, OPTION_UNSET};

// The project's version, from the build (CMake's project version), as the
// package and its metadata have it.
static const char VERSION_TEXT[] = "vornquist " VORNQUIST_VERSION "\n";

static const char USAGE_TEXT[] =
    "Usage: vornquist [OPTION]...\n"
    "A desk clock: a time panel with the Destination Time, the present time\n"
    "and the Last Time Departed. It starts with a short dialogue in the\n"
    "terminal, then opens its window.\n"
    "\n"
    "Options:\n"
    "  --scale N          show the 320x200 panel N times as large, N from 1\n"
    "                     to 16 (default: the largest whose window is at most\n"
    "                     half the monitor's height)\n"
    "  --fullscreen       cover the whole monitor, the panel at the largest\n"
    "                     whole scale that fits, centred on black\n"
    "  --volume PERCENT   the level of every sound, 0 (silent) to 100 (default)\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Keys in the window:\n"
    "  0-9     the next digit of the Destination Time, MM DD YYYY HH MM\n"
    "  Enter   commit twelve digits\n"
    "  F1      save the panel as screen00.bmp ... screen99.bmp\n"
    "  Esc     quit; the Destination Time is kept in lasttime\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/vornquist/vornquist.cfg (~/.config/vornquist/vornquist.cfg)\n"
    "          settings: scale, fullscreen (0 or 1) and volume in a [vornquist]\n"
    "          section; the command line overrides them\n"
    "  lasttime, screen00.bmp ... and the pictures and sounds are in the\n"
    "          current directory (~/.local/share/vornquist from the launcher)\n"
    "\n"
    "See vornquist(6) for more.\n";

// The values an option or a setting may take.
struct OptionDesc {
    const char *name;   // the setting's key; the option is "--" and the name
    // A pointer to member lets one table row tell both readers which field of launch_options to
    // store into.
    int LaunchOptions::*field;
    int low, high;
    const char *allowed;  // said when a value is out of range
};

static const OptionDesc OPTIONS[] = {
    {"scale", &LaunchOptions::scale, SCALE_MIN, SCALE_MAX, "a whole number from 1 to 16"},
    {"fullscreen", &LaunchOptions::fullscreen, 0, 1, "0 or 1"},
    {"volume", &LaunchOptions::volume, 0, VOLUME_MAX, "a whole number from 0 to 100"},
};

static const OptionDesc *find_option(const char *name, size_t length)
{
    for (const OptionDesc &o : OPTIONS) {
        // The name may end at an '=' rather than a terminator, so the length is compared too. That
        // also rules out abbreviations: "sc" does not find "scale".
        if (strlen(o.name) == length && strncmp(o.name, name, length) == 0)
            return &o;
    }
    return nullptr;
}

// A value in the option's range, written in decimal digits only; -1
// otherwise.
static int parse_value(const OptionDesc *o, const char *text)
{
    // Three characters at most keep v within 999, so the sum cannot overflow. "007" is read as 7,
    // but "0100" is refused for its length. Digits alone never make a negative number, which
    // leaves -1 free to mean failure.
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

// Returns -1 when the program is to go on, otherwise its exit status: 0 after the help or the
// version, 2 after an error. Arguments are taken from left to right and the first of these ends
// the reading, so a wrong option before --help is still an error. When an option is repeated, the
// last value stands.
int read_command_line(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "--") == 0) {
            // No plain arguments are accepted, so "--" may only come last.
            if (i + 1 < argc) {
                fprintf(stderr, "vornquist: unexpected argument '%s'\n", argv[i + 1]);
                return usage_error();
            }
            break;
        }
        if (strcmp(arg, "--help") == 0) {
            fputs(USAGE_TEXT, stdout);
            return 0;
        }
        if (strcmp(arg, "--version") == 0) {
            fputs(VERSION_TEXT, stdout);
            return 0;
        }
        // Catches single-dash forms such as "-x". A lone "-" falls through to the next test and is
        // reported as an unexpected argument.
        if (arg[0] == '-' && arg[1] != '-' && arg[1] != '\0') {
            fprintf(stderr, "vornquist: unknown option '%s'\n", arg);
            return usage_error();
        }
        if (strncmp(arg, "--", 2) != 0) {
            fprintf(stderr, "vornquist: unexpected argument '%s'\n", arg);
            return usage_error();
        }

        const char *name = arg + 2;
        // For "--volume=50" the name is the first 6 characters and the value "50". "--volume="
        // gives an empty value, which parse_value refuses.
        const char *equals = strchr(name, '=');
        size_t length = equals ? (size_t)(equals - name) : strlen(name);
        const OptionDesc *o = find_option(name, length);
        if (o == nullptr) {
            fprintf(stderr, "vornquist: unknown option '--%.*s'\n", (int)length, name);
            return usage_error();
        }

        const char *value;
        if (o->field == &LaunchOptions::fullscreen) {
            // A switch: --fullscreen alone.
            if (equals) {
                fprintf(stderr, "vornquist: option '--fullscreen' takes no value\n");
                return usage_error();
            }
            value = "1";
        } else if (equals) {
            value = equals + 1;
        } else if (i + 1 < argc) {
            // Steps past the value so that the loop does not read it as an option. In "--scale
            // --help" the second word is therefore the value, and is refused as one.
            value = argv[++i];
        } else {
            fprintf(stderr, "vornquist: option '--%s' needs a value (%s)\n", o->name, o->allowed);
            return usage_error();
        }

        int v = parse_value(o, value);
        if (v < 0) {
            fprintf(stderr, "vornquist: invalid value '%s' for '--%s' (%s)\n", value, o->name, o->allowed);
            return usage_error();
        }
        launch_options.*(o->field) = v;
    }
    return -1;
}

bool settings_file_path(char *path, int size)
{
    // A relative XDG_CONFIG_HOME is to be ignored, as an unset one is.
    const char *config = getenv("XDG_CONFIG_HOME");
    int n;
    if (config != nullptr && config[0] == '/') {
        n = snprintf(path, (size_t)size, "%s/vornquist/vornquist.cfg", config);
    } else {
        const char *home = getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return false;
        n = snprintf(path, (size_t)size, "%s/.config/vornquist/vornquist.cfg", home);
    }
    // snprintf returns the length the whole path needs, so a result of `size` or more means it was
    // cut short, and a cut path must not be used.
    return n > 0 && n < size;
}

void read_settings_file()
{
    char path[4096];
    if (!settings_file_path(path, (int)sizeof path))
        return;
    // Existence is tested apart from readability so that having no settings file stays silent,
    // while one that cannot be read is reported.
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
            fprintf(stderr, "vornquist: %s: %s = '%s' is not %s; using the default\n", path, o.name, text,
                    o.allowed);
            // Goes on rather than returning: one bad setting does not cost the others, and
            // pop_config_state below must still run, or Allegro's own configuration would stay
            // covered.
            continue;
        }
        // A value from the command line stays. The setting was parsed before this test, so a bad
        // one is reported even when the command line overrides it.
        if (launch_options.*(o.field) == OPTION_UNSET)
            launch_options.*(o.field) = v;
    }
    pop_config_state();
}

// The scale may still be OPTION_UNSET afterwards, as its default depends on the monitor's height.
void apply_option_defaults()
{
    if (launch_options.fullscreen == OPTION_UNSET)
        launch_options.fullscreen = 0;
    if (launch_options.volume == OPTION_UNSET)
        launch_options.volume = VOLUME_MAX;
}
