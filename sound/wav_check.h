// A look at a WAV file's chunks before Allegro's loader sees it. The loader
// trusts the data chunk's length and allocates that much, so a few bytes
// that claim gigabytes would take gigabytes. A sample the program can use is
// PCM with one or two channels of 8 or 16 bits, and its data chunk lies
// within the file.
#pragma once

bool check_wav_file(const char *name);
