/*
 * Gives tests a throwaway current directory, fills it with assets and supplies a clock reading
 * they can set. The scratch directory has to be entered first, because the copy, write and read
 * helpers pass on bare names and so act on whatever directory is current. An asset list or source
 * file that cannot be read is recorded as a test failure, not returned to the caller.
 */
#include "fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "asset_list.h"

FrameState test_frame = first_frame_state();

PanelTime test_clock_reading = {7, 4, 2026, 15, 42};

PanelTime test_clock()
{
    return test_clock_reading;
}

std::string enter_scratch_directory(const char *prefix)
{
    // mkdtemp overwrites the six X's in place, so it gets a writable, zero-terminated copy of the
    // pattern.
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.data()) != 0)
        return "";
    return dir.data();
}

void remove_scratch_directory(const std::string &dir)
{
    // enter_scratch_directory returns "" on failure, and there is then nothing to remove.
    if (dir.empty())
        return;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "cannot remove %s\n", dir.c_str());
}

std::string assets_dir()
{
    return VORNQUIST_ASSETS_DIR;
}

static void copy_file(const std::string &from, const std::string &to)
{
    // ASSERT_TRUE leaves only this function: an unreadable source is recorded before the target is
    // created, and copy_all_assets goes on to the next name.
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << "cannot read " << from;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

void copy_asset(const char *name)
{
    copy_file(assets_dir() + "/" + name, name);
}

std::vector<std::string> asset_names()
{
    static AssetList list;
    std::vector<std::string> names;
    EXPECT_TRUE(read_asset_list(assets_dir().c_str(), &list)) << "cannot read " << assets_dir() << "/LIST";
    for (int i = 0; i < list.count; i++)
        names.push_back(list.names[i]);
    return names;
}

void copy_all_assets()
{
    std::vector<std::string> names = asset_names();
    ASSERT_FALSE(names.empty());
    for (const std::string &name : names)
        copy_asset(name.c_str());
}

void write_file(const char *name, const std::string &bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read_file(const char *name)
{
    // A file that cannot be opened reads as "", just like an empty one; file_exists tells them
    // apart.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const char *name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

static std::string time_text(PanelTime t)
{
    char text[64];
    snprintf(text, sizeof text, "%u/%u/%u %u:%u", t.month, t.day, t.year, t.hour, t.minute);
    return text;
}

::testing::AssertionResult same_time(PanelTime got, PanelTime want)
{
    if (got.month == want.month && got.day == want.day && got.year == want.year &&
        got.hour == want.hour && got.minute == want.minute)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << time_text(got) << ", want " << time_text(want);
}
