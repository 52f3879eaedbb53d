// WAV files that pass the check and files that do not: a canonical sample
// and the changes made to it, each with whether the result can be used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fixture.h"

// Stores v low byte first, as WAV needs, over four bytes that must already exist: 22050 (0x5622)
// becomes 22 56 00 00.
inline void put_u32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + (size_t)i] = (char)((v >> (8 * i)) & 0xFF);
}

// A canonical mono 16-bit file: "fmt " at 12, "data" at 36, samples from 44.
inline std::string wav(size_t samples)
{
    // Lays out the chunks with zeroed gaps that the lines below fill in; wav(100) gives 44 + 200 =
    // 244 bytes.
    std::string s = std::string("RIFF") + std::string(4, '\0') + "WAVEfmt " + std::string(4, '\0') +
                    std::string(16, '\0') + "data" + std::string(4, '\0') + std::string(2 * samples, '\x10');
    // The RIFF length leaves out the first 8 bytes: 244 - 8 = 236.
    put_u32(s, 4, (uint32_t)(s.size() - 8));
    put_u32(s, 16, 16);
    s[20] = 1;                         // PCM
    s[22] = 1;                         // one channel
    put_u32(s, 24, 22050);
    // Bytes per second: 22050 frames of 2 bytes each, the frame size stored at 32.
    put_u32(s, 28, 44100);
    s[32] = 2;
    s[34] = 16;                        // bits
    put_u32(s, 40, (uint32_t)(2 * samples));
    return s;
}

struct WavCase {
    const char *what;
    std::function<void(std::string &)> change;
    bool usable;
};

// The changes rely on the offsets that wav() lays out: substr(36) is the data chunk with its
// header, substr(12) is fmt and data together. Strings holding zero bytes pass their length, since
// the constructor would otherwise stop at the first zero. The odd-length case cuts the file to 44
// + 33 = 77 bytes with no padding byte, so its second chunk starts at an odd offset. In the last
// case the length bytes 00 00 00 aa read as 0xAA000000, about 2.85 billion.
static const WavCase WAV_CASES[] = {
    {"a good sample", [](std::string &) {}, true},
    {"8 bits, two channels", [](std::string &s) { s[34] = 8; s[22] = 2; }, true},
    {"another chunk before fmt", [](std::string &s) { s.insert(12, std::string("LIST\x04\0\0\0abcd", 12)); }, true},
    {"data claims ten times the file", [](std::string &s) { put_u32(s, 40, 20000); }, false},
    {"data claims 4 GB", [](std::string &s) { put_u32(s, 40, 0xFF0006E4u); }, false},
    {"data cut short", [](std::string &s) { s.resize(s.size() - 1); }, false},
    {"empty", [](std::string &s) { s.clear(); }, false},
    {"not RIFF", [](std::string &s) { s[0] = 'X'; }, false},
    {"not WAVE", [](std::string &s) { s[8] = 'X'; }, false},
    {"compressed", [](std::string &s) { s[20] = 2; }, false},
    {"three channels", [](std::string &s) { s[22] = 3; }, false},
    {"24 bits", [](std::string &s) { s[34] = 24; }, false},
    {"rate 0", [](std::string &s) { put_u32(s, 24, 0); }, false},
    {"no fmt before data", [](std::string &s) { s[12] = 'x'; }, false},
    {"fmt too short", [](std::string &s) { put_u32(s, 16, 8); }, false},
    {"a chunk that claims more than the file", [](std::string &s) { s[12] = 'x'; put_u32(s, 16, 1000000); }, false},
    {"no data chunk", [](std::string &s) { s.resize(36); }, false},
    {"a chunk after the data", [](std::string &s) { s += std::string("LIST\x04\0\0\0abcd", 12); }, true},
    {"a second data chunk", [](std::string &s) { s += s.substr(36); }, false},
    {"a second fmt and data", [](std::string &s) { s += s.substr(12); }, false},
    {"a second data chunk right after an odd-length one",
     [](std::string &s) { s.resize(44 + 33); put_u32(s, 40, 33); s += s.substr(36); }, false},
    {"a data chunk behind a chunk that claims 2.8 GB",
     [](std::string &s) { s += std::string("\0\0\0\0\0\0\0\xaa", 8) + s.substr(36); }, false},
};

// Writes the case's file: the canonical sample of 100 frames, changed.
inline void write_wav_case(const WavCase &c, const char *name)
{
    // Each case starts from a fresh sample, so no change carries over to the next.
    std::string bytes = wav(100);
    c.change(bytes);
    write_file(name, bytes);
}
