// The sample loader on any bytes.
#include <allegro.h>

#include "fuzz_support.h"
#include "sound/cues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_start();
    fuzz_write_file("cue.wav", data, size);
    SAMPLE *s = load_cue_sample("cue.wav");
    // A refused file gives null. A loaded sample is freed here, so repeated runs don't fill
    // memory.
    if (s != nullptr)
        destroy_sample(s);
    return 0;
}
