// lasttime: six raw bytes, read without range tests, replaced atomically.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/fixture.h"
#include "timekeeping/last_departed.h"
#include "timekeeping/time_slots.h"

// Saves the destination slot to lasttime, loads the file back into the last-departed slot and
// compares both the bytes and the fields. The tests share test_frame.slots and the file in the
// current directory, and SetUp puts both back first, so a test starts without a file unless it
// makes one. A load changes the slot only as far as the file has bytes, which is why known values
// go into the slot before each load.
class LastDeparted : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_frame.slots = FIRST_TIME_SLOTS;
        remove("lasttime");
    }
};

static std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back((char)v);
    return s;
}

TEST_F(LastDeparted, SavesTheDestinationAsSixBytesYearLowByteFirst)
{
    // The order is month, day, year, hour, minute, with the year in two bytes: 1993 is 0x07C9 and
    // is stored as C9 07, 9999 is 0x270F and is stored as 0F 27.
    struct {
        PanelTime t;
        std::string file;
    } const CASES[] = {
        {{10, 17, 1993, 8, 12}, bytes({0x0A, 0x11, 0xC9, 0x07, 0x08, 0x0C})},
        {{1, 1, 2000, 0, 0}, bytes({0x01, 0x01, 0xD0, 0x07, 0x00, 0x00})},
        {{12, 31, 9999, 23, 59}, bytes({0x0C, 0x1F, 0x0F, 0x27, 0x17, 0x3B})},
        {{2, 29, 0, 13, 0}, bytes({0x02, 0x1D, 0x00, 0x00, 0x0D, 0x00})},
    };
    for (const auto &c : CASES) {
        set_slot_time(&test_frame.slots, SLOT_DESTINATION, c.t);
        save_last_departed(test_frame.slots);
        EXPECT_EQ(read_file("lasttime"), c.file);

        // No case uses these sevens, so a match after the load can come only from the file.
        set_slot_time(&test_frame.slots, SLOT_LAST_DEPARTED, PanelTime{7, 7, 7, 7, 7});
        EXPECT_EQ(load_last_departed(&test_frame.slots), 1);
        EXPECT_TRUE(same_time(slot_time(test_frame.slots, SLOT_LAST_DEPARTED), c.t));
    }
}

TEST_F(LastDeparted, LoadTakesAnyContentAsItIs)
{
    // In the three-byte case 12, 25 and 01 replace the month, the day and the year's low byte. The
    // high byte 07 stays from 2009, so the year reads 0x0701, which is 1793.
    struct {
        const char *what;
        std::string file;
        PanelTime expected;
    } const CASES[] = {
        {"six bytes", bytes({0x0B, 0x0E, 0xE6, 0x07, 0x10, 0x2D}), {11, 14, 2022, 16, 45}},
        {"longer: the first six count", bytes({3, 4, 0xD0, 0x07, 5, 6, 9, 9, 9}), {3, 4, 2000, 5, 6}},
        {"every byte 0xFF", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), {255, 255, 65535, 255, 255}},
        {"out of range", bytes({0, 0, 0x10, 0x27, 24, 60}), {0, 0, 10000, 24, 60}},
        // Missing bytes leave the slot's own bytes: here 9 September 2009,
        // 09:09, whose year is 0x07D9.
        {"empty", "", {9, 9, 2009, 9, 9}},
        {"one byte", bytes({12}), {12, 9, 2009, 9, 9}},
        {"three bytes: the year's low byte only", bytes({12, 25, 0x01}), {12, 25, 0x0701, 9, 9}},
        {"five bytes", bytes({12, 25, 0xD0, 0x07, 18}), {12, 25, 2000, 18, 9}},
    };
    for (const auto &c : CASES) {
        write_file("lasttime", c.file);
        set_slot_time(&test_frame.slots, SLOT_LAST_DEPARTED, PanelTime{9, 9, 2009, 9, 9});
        // The result is 1 even for the empty file: it does not tell whether all six bytes were
        // there.
        EXPECT_EQ(load_last_departed(&test_frame.slots), 1) << c.what;
        EXPECT_TRUE(same_time(slot_time(test_frame.slots, SLOT_LAST_DEPARTED), c.expected)) << c.what;
    }
}

TEST_F(LastDeparted, MissingFileGivesZeroAndLeavesTheSlot)
{
    set_slot_time(&test_frame.slots, SLOT_LAST_DEPARTED, PanelTime{4, 5, 2006, 7, 8});
    EXPECT_EQ(load_last_departed(&test_frame.slots), 0);
    EXPECT_EQ(slot_time(test_frame.slots, SLOT_LAST_DEPARTED).year, 2006);
}

// Names that begin with a dot are not counted, "." and ".." among them.
static int files_in_current_directory()
{
    int n = 0;
    DIR *d = opendir(".");
    while (struct dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

TEST_F(LastDeparted, SaveThatCannotReplaceTheFileLeavesNothingBehind)
{
    // A directory in the file's place cannot be replaced by a file.
    ASSERT_EQ(mkdir("lasttime", 0755), 0);
    // Counted after mkdir, so the directory itself is in both counts and only a leftover changes
    // the number.
    int before = files_in_current_directory();
    set_slot_time(&test_frame.slots, SLOT_DESTINATION, PanelTime{1, 2, 2003, 4, 5});
    save_last_departed(test_frame.slots);
    struct stat st;
    ASSERT_EQ(stat("lasttime", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(files_in_current_directory(), before) << "a temporary file was left";
    rmdir("lasttime");
}

TEST_F(LastDeparted, SavedFileHasTheModeOfAPlainCreate)
{
    // A plain create asks for 0666, which umask 022 cuts to 0644. Setting the umask here keeps the
    // result independent of the shell that runs the test; the old one is put back straight after
    // the save.
    mode_t old = umask(022);
    save_last_departed(test_frame.slots);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat("lasttime", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}
