// Samples are checked before Allegro's WAV loader, which trusts the length
// its data chunk claims: the loader is given exactly the files that pass.
// The check's own verdicts are in tests/no_x/test_wav_check_verdicts.cpp.
#include <allegro.h>
#include <gtest/gtest.h>

#include "sound/cues.h"
#include "fixture.h"
#include "shared/wav_cases.h"

TEST(WavCheck, TheLoaderGetsASampleOfExactlyTheFilesThatPass)
{
    for (const WavCase &c : WAV_CASES) {
        write_wav_case(c, "case.wav");
        SAMPLE *s = load_cue_sample("case.wav");
        EXPECT_EQ(s != nullptr, c.usable) << c.what;
        if (s != nullptr) {
            destroy_sample(s);
        }
    }
}
