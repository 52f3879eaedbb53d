// The settings file, read with Allegro's configuration routines, which need
// allegro_init: without it they read no file, and looking for Allegro's own
// configuration needs the system driver. The command line is in
// tests/no_x/test_options_command_line.cpp.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/options.h"
#include "fixture.h"

// What the command line and the settings file read into.
static LaunchOptions options_read = UNSET_OPTIONS;

static const int U = OPTION_UNSET;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        options_read = UNSET_OPTIONS;
        mkdir("config", 0755);
        mkdir("config/vornquist", 0755);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        setenv("XDG_CONFIG_HOME", (std::string(cwd) + "/config").c_str(), 1);
    }

    void TearDown() override
    {
        remove("config/vornquist/vornquist.cfg");
    }
};

TEST_F(SettingsFile, ValuesFillWhatTheCommandLineLeftAndBadOnesStayUnset)
{
    write_file("config/vornquist/vornquist.cfg",
               "# mine\n[other]\nscale = 9\n[vornquist]\nscale = 4\nfullscreen = maybe\nvolume = 30\n");
    options_read.volume = 80;  // from the command line
    read_settings_file(&options_read);
    EXPECT_EQ(options_read.scale, 4);
    EXPECT_EQ(options_read.fullscreen, U);
    EXPECT_EQ(options_read.volume, 80);
    apply_option_defaults(&options_read);
    EXPECT_EQ(options_read.fullscreen, 0);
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
        options_read = UNSET_OPTIONS;
        options_read.sound = c.from_command_line;
        read_settings_file(&options_read);
        apply_option_defaults(&options_read);
        EXPECT_EQ(options_read.sound, c.want) << c.file;
    }
}

TEST_F(SettingsFile, AllegrosOwnConfigurationIsKept)
{
    // Allegro's current configuration, as allegro.cfg would give it.
    static const char OWN[] = "[sound]\nquality = 2\n";
    set_config_data(OWN, (int)sizeof OWN - 1);
    write_file("config/vornquist/vornquist.cfg", "[sound]\nquality = 0\n[vornquist]\nscale = 2\n");
    read_settings_file(&options_read);
    EXPECT_EQ(options_read.scale, 2);
    EXPECT_EQ(get_config_int("sound", "quality", -1), 2);
    EXPECT_EQ(get_config_string("vornquist", "scale", nullptr), nullptr);
}

TEST_F(SettingsFile, MissingFileLeavesEverythingUnset)
{
    read_settings_file(&options_read);
    EXPECT_EQ(options_read.scale, U);
    EXPECT_EQ(options_read.fullscreen, U);
    EXPECT_EQ(options_read.volume, U);
    apply_option_defaults(&options_read);
    EXPECT_EQ(options_read.volume, 100);
    EXPECT_EQ(options_read.fullscreen, 0);
    EXPECT_EQ(options_read.scale, U);  // the window chooses it from the monitor
    EXPECT_EQ(options_read.sound, U);  // the dialogue asks
}
