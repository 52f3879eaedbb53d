// Samples are checked before Allegro's WAV loader, which trusts the length
// its data chunk claims: only PCM whose data lies within the file passes,
// and so does every cue of the project.
#include <gtest/gtest.h>

#include <string>

#include "shared/fixture.h"
#include "shared/wav_cases.h"
#include "sound/wav_check.h"

TEST(WavCheck, OnlyPcmWhoseDataLiesWithinTheFilePasses)
{
    for (const WavCase &c : WAV_CASES) {
        write_wav_case(c, "case.wav");
        EXPECT_EQ(check_wav_file("case.wav"), c.usable) << c.what;
    }
}

TEST(WavCheck, EveryCueOfTheProjectPasses)
{
    copy_all_assets();
    int cues = 0;
    for (const std::string &name : asset_names()) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) {
            EXPECT_TRUE(check_wav_file(name.c_str())) << name;
            cues++;
        }
    }
    EXPECT_EQ(cues, 15);
}
