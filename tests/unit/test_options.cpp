// The command line, the settings file and the scale rules.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/options.h"
#include "platform/i_files.h"
#include "video/window.h"
#include "support.h"

// Option handling is checked through one shared global, launch_options: each case clears it to U,
// runs a reader, and compares the fields that reader left. The command line comes first, the
// settings file then fills only fields still at U, and apply_option_defaults runs last, so the
// order of these calls decides which source wins. The scale rules stand apart and depend only on
// the monitor size passed in. The settings tests also work on the process's environment and on a
// config directory under the current directory.
static const int U = OPTION_UNSET;

// One argument list without the program's name, and what reading it gives. `want` is compared only
// when status is -1; in the other rows it is just filler.
struct CommandLineCase {
    std::vector<const char *> args;
    int status;  // -1: the program goes on
    LaunchOptions want;
};

// The values of `want` stand in the order scale, fullscreen, volume, sound. Status 0 goes with
// help and version, 2 with a command line that is refused.
static const CommandLineCase COMMAND_LINES[] = {
    {{}, -1, {U, U, U, U}},
    {{"--scale", "3"}, -1, {3, U, U, U}},
    {{"--scale=3"}, -1, {3, U, U, U}},
    {{"--scale=16", "--volume=0"}, -1, {16, U, 0, U}},
    {{"--scale", "01"}, -1, {1, U, U, U}},
    {{"--fullscreen", "--volume", "100"}, -1, {U, 1, 100, U}},
    {{"--scale", "2", "--scale", "5"}, -1, {5, U, U, U}},  // the last one counts
    {{"--scale", "2", "--"}, -1, {2, U, U, U}},
    {{"--sound", "1"}, -1, {U, U, U, 1}},
    {{"--sound=4"}, -1, {U, U, U, 4}},
    {{"--sound", "2", "--fullscreen"}, -1, {U, 1, U, 2}},
    // Unique beginnings of the names.
    {{"--full"}, -1, {U, 1, U, U}},
    {{"--f"}, -1, {U, 1, U, U}},
    {{"--vol=50"}, -1, {U, U, 50, U}},
    {{"--vol", "50"}, -1, {U, U, 50, U}},
    {{"--scal", "3"}, -1, {3, U, U, U}},
    {{"--so", "3"}, -1, {U, U, U, 3}},
    {{"--help"}, 0, {U, U, U, U}},
    {{"--he"}, 0, {U, U, U, U}},
    {{"--vers"}, 0, {U, U, U, U}},
    {{"--version", "--scale", "0"}, 0, {U, U, U, U}},  // in order, as GNU programs do
    {{"--scale", "0"}, 2, {U, U, U, U}},
    {{"--scale", "17"}, 2, {U, U, U, U}},
    {{"--scale", "-1"}, 2, {U, U, U, U}},
    {{"--scale", "1000"}, 2, {U, U, U, U}},
    {{"--scale", " 3"}, 2, {U, U, U, U}},
    {{"--scale="}, 2, {U, U, U, U}},
    {{"--scale"}, 2, {U, U, U, U}},
    {{"--volume", "101"}, 2, {U, U, U, U}},
    {{"--volume", "50%"}, 2, {U, U, U, U}},
    {{"--fullscreen=1"}, 2, {U, U, U, U}},
    {{"--sound", "0"}, 2, {U, U, U, U}},
    {{"--sound", "5"}, 2, {U, U, U, U}},
    {{"--sound", "x"}, 2, {U, U, U, U}},
    {{"--sound"}, 2, {U, U, U, U}},
    {{"--s", "3"}, 2, {U, U, U, U}},  // --scale or --sound: ambiguous
    {{"--frobnicate"}, 2, {U, U, U, U}},
    {{"--scales", "3"}, 2, {U, U, U, U}},
    {{"-h"}, 2, {U, U, U, U}},
    {{"-"}, 2, {U, U, U, U}},
    {{"clock"}, 2, {U, U, U, U}},
    {{"--", "clock"}, 2, {U, U, U, U}},
    {{"clock", "--scale", "3"}, 2, {U, U, U, U}},
};

TEST(CommandLine, EachArgumentListGivesItsOptionsOrItsExitStatus)
{
    for (const CommandLineCase &c : COMMAND_LINES) {
        // Built anew for each row, because the parser gets a writable array of pointers and could
        // reorder it. The strings themselves are literals, so their characters must not be written
        // to.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("vornquist"));
        std::string what;
        for (const char *a : c.args) {
            argv.push_back(const_cast<char *>(a));
            what += std::string(" ") + a;
        }
        // The closing null that main's argv also has; it is left out of the count. {"--scale",
        // "3"} makes four entries and an argc of 3.
        argv.push_back(nullptr);
        // Without this, a row would see the values set by the row before it.
        launch_options = {U, U, U, U};
        int status = read_command_line((int)argv.size() - 1, argv.data());
        EXPECT_EQ(status, c.status) << what;
        EXPECT_STREQ(argv[0], "vornquist") << what;
        if (c.status == -1) {
            EXPECT_EQ(launch_options.scale, c.want.scale) << what;
            EXPECT_EQ(launch_options.fullscreen, c.want.fullscreen) << what;
            EXPECT_EQ(launch_options.volume, c.want.volume) << what;
            EXPECT_EQ(launch_options.sound, c.want.sound) << what;
        }
    }
}

// A monitor's size in pixels and the scale expected in a window and in full screen.
struct ScaleCase {
    int w, h;
    int windowed, full;
};

// The picture is 320x200 at scale 1. For 1920x1080, half the height is 540, which holds 200 twice,
// so 2; full screen takes the smaller of 1920/320 = 6 and 1080/200 = 5. Width plays no part in the
// windowed scale: 1024x3000 gives 7 from 1500/200, while full screen gives 3 from 1024/320.
// Neither result falls below 1, and the windowed one stops at 16 where 4000/200 would give 20.
static const ScaleCase SCALES[] = {
    {640, 480, 1, 2},     {800, 600, 1, 2},      {1280, 720, 1, 3},     {1920, 1080, 2, 5},
    {2560, 1440, 3, 7},   {2560, 1600, 4, 8},    {3840, 2160, 5, 10},   {320, 200, 1, 1},
    {300, 150, 1, 1},     {1024, 3000, 7, 3},    {20000, 8000, 16, 40},
};

TEST(Scale, WindowedAtMostHalfTheMonitorsHeightFullScreenTheLargestThatFits)
{
    for (const ScaleCase &c : SCALES) {
        MonitorArea m = {0, 0, c.w, c.h};
        EXPECT_EQ(default_scale(m), c.windowed) << c.w << "x" << c.h;
        EXPECT_EQ(fullscreen_scale(m), c.full) << c.w << "x" << c.h;
    }
}

// Points the settings path at a directory of the tests' own, so a user's real settings file is not
// read.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        launch_options = {U, U, U, U};
        // One level at a time, as mkdir makes no parents. The results are ignored because the
        // directories remain from one test to the next.
        mkdir("config", 0755);
        mkdir("config/vornquist", 0755);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Made absolute from the current directory, since a relative XDG_CONFIG_HOME is passed
        // over in favour of HOME.
        setenv("XDG_CONFIG_HOME", (std::string(cwd) + "/config").c_str(), 1);
    }

    void TearDown() override
    {
        // The test for a missing file relies on none being left behind by an earlier test.
        remove("config/vornquist/vornquist.cfg");
    }
};

TEST_F(SettingsFile, ValuesFillWhatTheCommandLineLeftAndBadOnesStayUnset)
{
    // The scale of 9 belongs to another section and must not be taken; "maybe" is no valid value
    // for fullscreen.
    write_file("config/vornquist/vornquist.cfg",
               "# mine\n[other]\nscale = 9\n[vornquist]\nscale = 4\nfullscreen = maybe\nvolume = 30\n");
    launch_options.volume = 80;  // from the command line
    read_settings_file();
    EXPECT_EQ(launch_options.scale, 4);
    EXPECT_EQ(launch_options.fullscreen, U);
    EXPECT_EQ(launch_options.volume, 80);
    // Only now does the rejected fullscreen value become 0; until then the field still reads as
    // unset.
    apply_option_defaults();
    EXPECT_EQ(launch_options.fullscreen, 0);
}

TEST_F(SettingsFile, SoundAnswersTheMenuUnlessTheCommandLineDid)
{
    static const struct {
        const char *file;
        int from_command_line;
        int want;
    } CASES[] = {
        {"[vornquist]\nsound = 2\n", U, 2},
        {"[vornquist]\nsound = 4\n", 1, 1},
        {"[vornquist]\nsound = 5\n", U, U},  // one line, and the dialogue asks
        {"[vornquist]\nsound = 0\n", U, U},
        {"[vornquist]\nsound = two\n", U, U},
        {"[vornquist]\nsound =\n", U, U},
        {"[other]\nsound = 2\n", U, U},
    };
    for (const auto &c : CASES) {
        write_file("config/vornquist/vornquist.cfg", c.file);
        // Cleared before the command line's answer goes in, because the file fills only unset
        // fields and a value from the previous case would block it.
        launch_options = {U, U, U, U};
        launch_options.sound = c.from_command_line;
        read_settings_file();
        apply_option_defaults();
        EXPECT_EQ(launch_options.sound, c.want) << c.file;
    }
}

TEST_F(SettingsFile, AllegrosOwnConfigurationIsKept)
{
    // Allegro's current configuration, as allegro.cfg would give it.
    static const char OWN[] = "[sound]\nquality = 2\n";
    // The length leaves out the string's closing null.
    set_config_data(OWN, (int)sizeof OWN - 1);
    // The file names the same section and key with another value, so a quality of 0 below would
    // show that it had replaced Allegro's configuration.
    write_file("config/vornquist/vornquist.cfg", "[sound]\nquality = 0\n[vornquist]\nscale = 2\n");
    read_settings_file();
    EXPECT_EQ(launch_options.scale, 2);
    EXPECT_EQ(get_config_int("sound", "quality", -1), 2);
    // The null default comes back only if the program's own section did not stay in the current
    // configuration.
    EXPECT_EQ(get_config_string("vornquist", "scale", nullptr), nullptr);
}

TEST_F(SettingsFile, MissingFileLeavesEverythingUnset)
{
    read_settings_file();
    EXPECT_EQ(launch_options.scale, U);
    EXPECT_EQ(launch_options.fullscreen, U);
    EXPECT_EQ(launch_options.volume, U);
    apply_option_defaults();
    EXPECT_EQ(launch_options.volume, 100);
    EXPECT_EQ(launch_options.fullscreen, 0);
    EXPECT_EQ(launch_options.scale, U);  // the window chooses it from the monitor
    EXPECT_EQ(launch_options.sound, U);  // the dialogue asks
}

TEST(SettingsPath, XdgConfigHomeWhenAbsoluteElseHome)
{
    char path[256];
    setenv("HOME", "/home/ada", 1);
    setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    ASSERT_TRUE(settings_file_path(path, sizeof path));
    EXPECT_STREQ(path, "/srv/conf/vornquist/vornquist.cfg");
    setenv("XDG_CONFIG_HOME", "relative/conf", 1);
    ASSERT_TRUE(settings_file_path(path, sizeof path));
    EXPECT_STREQ(path, "/home/ada/.config/vornquist/vornquist.cfg");
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(settings_file_path(path, sizeof path));
    EXPECT_STREQ(path, "/home/ada/.config/vornquist/vornquist.cfg");
    // XDG_CONFIG_HOME is already gone, so with HOME removed too there is no directory to build a
    // path from, and the call reports failure.
    unsetenv("HOME");
    EXPECT_FALSE(settings_file_path(path, sizeof path));
}
