// The asset list, assets/LIST, against what the program loads: with exactly
// the listed files in its directory every load of start-up succeeds, and
// without any one of them some load fails. So a file the program loads but
// the list misses (it would be neither installed nor shipped) fails the
// first test, and a listed file nothing uses the second.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "panel/panel.h"
#include "video/textscreen.h"
#include "sound/cues.h"
#include "sprites/pcx_check.h"
#include "sprites/sprites.h"
#include "fixture.h"

// The window's icon as start-up loads it (its loader is start-up's own; the
// end-to-end desktop test sees the icon on the window): a picture of 256
// colours with its palette.
static bool window_icon_loads()
{
    char why[256];
    if (!check_pcx_file("vornquist.pcx", 1, 1, true, why, sizeof why))
        return false;
    PALETTE pal;
    BITMAP *icon = load_pcx("vornquist.pcx", pal);
    bool usable = icon != nullptr && bitmap_color_depth(icon) == 8;
    if (icon != nullptr)
        destroy_bitmap(icon);
    return usable;
}

// Every load start-up makes from the current directory, made again from
// scratch; the names of those that failed.
static std::vector<std::string> failed_loads()
{
    std::vector<std::string> failed;

    load_time_panel();
    if (panel_picture() == nullptr)
        failed.push_back("the panel picture");

    for (int id = 0; id < SPRITE_OBJECT_COUNT; id++) {
        release_sprite_object(id);
        if (!load_sprite_object(id))
            failed.push_back(std::string("the sprite sheet ") + sprite_sheet_names[id]);
    }

    SAMPLE **const cues[15] = {&cue_beep,     &cue_startup,  &cue_error,    &cue_enter,    &cue_shutdown,
                               &cue_digit[0], &cue_digit[1], &cue_digit[2], &cue_digit[3], &cue_digit[4],
                               &cue_digit[5], &cue_digit[6], &cue_digit[7], &cue_digit[8], &cue_digit[9]};
    static const char *const CUE_WHAT[15] = {"the beep", "the startup cue", "the error cue", "the enter cue",
                                             "the shutdown cue", "digit 0's cue", "digit 1's cue", "digit 2's cue",
                                             "digit 3's cue", "digit 4's cue", "digit 5's cue", "digit 6's cue",
                                             "digit 7's cue", "digit 8's cue", "digit 9's cue"};
    for (SAMPLE **cue : cues) {
        if (*cue != nullptr)
            destroy_sample(*cue);
        *cue = nullptr;
    }
    load_cue_samples();
    for (int i = 0; i < 15; i++) {
        if (*cues[i] == nullptr)
            failed.push_back(CUE_WHAT[i]);
    }

    if (!load_text_font(TEXT_FONT_FILE))
        failed.push_back("the text screen's font");
    if (!window_icon_loads())
        failed.push_back("the window's icon");
    return failed;
}

static std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

class AssetList : public ::testing::Test {
protected:
    std::vector<std::string> names;

    void SetUp() override
    {
        reset_program_state();
        names = asset_names();
        ASSERT_FALSE(names.empty());
        copy_all_assets();
    }
};

TEST_F(AssetList, NamesEachFileOfTheFolderOnce)
{
    std::vector<std::string> seen;
    for (const std::string &name : names) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name << " is listed twice";
        seen.push_back(name);
        EXPECT_EQ(name.find_first_of("/ \t"), std::string::npos) << "not a plain file name: '" << name << "'";
        EXPECT_TRUE(file_exists((assets_dir() + "/" + name).c_str())) << name << " is not in " << assets_dir();
    }
}

TEST_F(AssetList, HoldsEveryFileTheProgramLoads)
{
    EXPECT_EQ(joined(failed_loads()), "") << "these loads found no usable file among the listed ones";
}

TEST_F(AssetList, HoldsNoFileTheProgramLeavesUnused)
{
    for (const std::string &name : names) {
        ASSERT_EQ(remove(name.c_str()), 0) << name;
        EXPECT_FALSE(failed_loads().empty()) << name << " is listed, but every load succeeds without it";
        copy_asset(name.c_str());
    }
    EXPECT_EQ(joined(failed_loads()), "");
}
