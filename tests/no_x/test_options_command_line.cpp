// The command line: getopt_long's reading of every kind of argument list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "platform/i_display.h"

// What the command line and the settings file read into.
static LaunchOptions options_read = UNSET_OPTIONS;

// Stands for a field that no argument has set. The empty argument list expects it in all five
// fields, so it has to agree with what UNSET_OPTIONS holds.
static const int U = OPTION_UNSET;
// In the table: the program goes on, with no exit status.
static const int GOES_ON = -1;

struct CommandLineCase {
    // Without the program's name, which the test puts in front.
    std::vector<const char *> args;
    int status;  // the exit status, or GOES_ON
    // Compared only when status is GOES_ON; in the rows that exit, the five values are filler. The
    // rows are positional: scale, fullscreen, volume, sound, window system.
    LaunchOptions want;
};

// The edges of the ranges are here: scale runs from 1 to 16, volume from 0 to 100 and sound from 1
// to 4, so 17, 101 and 5 exit with 2. A shortened name works while only one option fits it: --so
// can only be --sound.
static const CommandLineCase COMMAND_LINES[] = {
    {{}, GOES_ON, {U, U, U, U, U}},
    {{"--scale", "3"}, GOES_ON, {3, U, U, U, U}},
    {{"--scale=3"}, GOES_ON, {3, U, U, U, U}},
    {{"--scale=16", "--volume=0"}, GOES_ON, {16, U, 0, U, U}},
    {{"--scale", "01"}, GOES_ON, {1, U, U, U, U}},
    {{"--fullscreen", "--volume", "100"}, GOES_ON, {U, 1, 100, U, U}},
    {{"--scale", "2", "--scale", "5"}, GOES_ON, {5, U, U, U, U}},  // the last one counts
    {{"--scale", "2", "--"}, GOES_ON, {2, U, U, U, U}},
    {{"--sound", "1"}, GOES_ON, {U, U, U, 1, U}},
    {{"--sound=4"}, GOES_ON, {U, U, U, 4, U}},
    {{"--sound", "2", "--fullscreen"}, GOES_ON, {U, 1, U, 2, U}},
    {{"--window-system", "wayland"}, GOES_ON, {U, U, U, U, DISPLAY_WAYLAND}},
    {{"--window-system=x11", "--full"}, GOES_ON, {U, 1, U, U, DISPLAY_X11}},
    {{"--wi", "x11"}, GOES_ON, {U, U, U, U, DISPLAY_X11}},
    // Unique beginnings of the names.
    {{"--full"}, GOES_ON, {U, 1, U, U, U}},
    {{"--f"}, GOES_ON, {U, 1, U, U, U}},
    {{"--vol=50"}, GOES_ON, {U, U, 50, U, U}},
    {{"--vol", "50"}, GOES_ON, {U, U, 50, U, U}},
    {{"--scal", "3"}, GOES_ON, {3, U, U, U, U}},
    {{"--so", "3"}, GOES_ON, {U, U, U, 3, U}},
    {{"--help"}, 0, {U, U, U, U, U}},
    {{"--he"}, 0, {U, U, U, U, U}},
    {{"--vers"}, 0, {U, U, U, U, U}},
    {{"--version", "--scale", "0"}, 0, {U, U, U, U, U}},  // in order, as GNU programs do
    {{"--scale", "0"}, 2, {U, U, U, U, U}},
    {{"--scale", "17"}, 2, {U, U, U, U, U}},
    {{"--scale", "-1"}, 2, {U, U, U, U, U}},
    {{"--scale", "1000"}, 2, {U, U, U, U, U}},
    {{"--scale", " 3"}, 2, {U, U, U, U, U}},
    {{"--scale="}, 2, {U, U, U, U, U}},
    {{"--scale"}, 2, {U, U, U, U, U}},
    {{"--volume", "101"}, 2, {U, U, U, U, U}},
    {{"--volume", "50%"}, 2, {U, U, U, U, U}},
    {{"--fullscreen=1"}, 2, {U, U, U, U, U}},
    {{"--sound", "0"}, 2, {U, U, U, U, U}},
    {{"--sound", "5"}, 2, {U, U, U, U, U}},
    {{"--sound", "x"}, 2, {U, U, U, U, U}},
    {{"--sound"}, 2, {U, U, U, U, U}},
    {{"--window-system", "X11"}, 2, {U, U, U, U, U}},
    {{"--window-system", "windows"}, 2, {U, U, U, U, U}},
    {{"--window-system"}, 2, {U, U, U, U, U}},
    {{"--s", "3"}, 2, {U, U, U, U, U}},  // --scale or --sound: ambiguous
    {{"--frobnicate"}, 2, {U, U, U, U, U}},
    {{"--scales", "3"}, 2, {U, U, U, U, U}},
    {{"-h"}, 2, {U, U, U, U, U}},
    {{"-"}, 2, {U, U, U, U, U}},
    {{"clock"}, 2, {U, U, U, U, U}},
    {{"--", "clock"}, 2, {U, U, U, U, U}},
    {{"clock", "--scale", "3"}, 2, {U, U, U, U, U}},
};

TEST(CommandLine, EachArgumentListGivesItsOptionsOrItsExitStatus)
{
    for (const CommandLineCase &c : COMMAND_LINES) {
        std::vector<char *> argv;
        // The parser takes char pointers, so const is cast away; the strings are literals, and
        // their characters must not be written to.
        argv.push_back(const_cast<char *>("vornquist"));
        std::string what;
        for (const char *a : c.args) {
            argv.push_back(const_cast<char *>(a));
            what += std::string(" ") + a;
        }
        // The list ends with a null pointer, as main's does, and the count passed below leaves it
        // out: "--scale 3" makes four entries and a count of 3.
        argv.push_back(nullptr);
        // The options outlive a case, so without this a scale read in one row would still be set
        // in the next.
        options_read = UNSET_OPTIONS;
        // No row expects 99, so it shows whether the call wrote a status.
        int status = 99;
        // All rows run in one process, and getopt_long keeps its place in a global variable, so
        // each call has to begin its reading afresh.
        bool goes_on = read_command_line((int)argv.size() - 1, argv.data(), &options_read, &status);
        // Folds the two results into one number: the status counts only when the call returns
        // false.
        EXPECT_EQ(goes_on ? GOES_ON : status, c.status) << what;
        if (goes_on) {
            EXPECT_EQ(status, 99) << what << ": the exit status was set";
        }
        // getopt_long may reorder the pointers, but the program's name has to stay first.
        EXPECT_STREQ(argv[0], "vornquist") << what;
        if (c.status == GOES_ON) {
            EXPECT_EQ(options_read.scale, c.want.scale) << what;
            EXPECT_EQ(options_read.fullscreen, c.want.fullscreen) << what;
            EXPECT_EQ(options_read.volume, c.want.volume) << what;
            EXPECT_EQ(options_read.sound, c.want.sound) << what;
            EXPECT_EQ(options_read.window_system, c.want.window_system) << what;
        }
    }
}
