// Where the user's files are: the settings file's path.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/i_files.h"

// Sets HOME and XDG_CONFIG_HOME by turns and checks the path they give: an absolute
// XDG_CONFIG_HOME wins, a relative or absent one falls back to .config under HOME, and with
// neither variable set the call returns false.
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
    unsetenv("HOME");
    EXPECT_FALSE(settings_file_path(path, sizeof path));
}
