#include "sound/wav_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

static uint32_t read_u32(const unsigned char *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static unsigned read_u16(const unsigned char *p)
{
    return (unsigned)p[0] | ((unsigned)p[1] << 8);
}

// Whether the bytes "data" appear anywhere in the file from offset `from`.
static bool data_tag_after(FILE *f, uint64_t from)
{
    if (fseek(f, (long)from, SEEK_SET) != 0)
        return false;
    unsigned char buf[4096 + 3];
    size_t kept = 0;
    for (;;) {
        size_t n = fread(buf + kept, 1, 4096, f);
        if (n == 0)
            return false;
        size_t have = kept + n;
        for (size_t i = 0; i + 4 <= have; i++) {
            if (memcmp(buf + i, "data", 4) == 0)
                return true;
        }
        // The last three bytes may begin a tag that the next read ends.
        kept = have < 3 ? have : 3;
        memmove(buf, buf + have - kept, kept);
    }
}

bool check_wav_file(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (f == nullptr)
        return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        return false;
    }
    uint64_t file_size = (uint64_t)st.st_size;

    unsigned char riff[12];
    bool ok = fread(riff, 1, sizeof riff, f) == sizeof riff && memcmp(riff, "RIFF", 4) == 0 &&
              memcmp(riff + 8, "WAVE", 4) == 0;
    bool have_format = false;
    bool usable = false;
    uint64_t at = 12;
    while (ok) {
        unsigned char head[8];
        if (fread(head, 1, sizeof head, f) != sizeof head)
            break;
        at += 8;
        uint64_t length = read_u32(head + 4);
        if (memcmp(head, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (length < 16 || fread(fmt, 1, sizeof fmt, f) != sizeof fmt)
                break;
            unsigned format = read_u16(fmt), channels = read_u16(fmt + 2), bits = read_u16(fmt + 14);
            if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
                read_u32(fmt + 4) == 0)
                break;
            have_format = true;
            at += 16;
            length -= 16;
        } else if (memcmp(head, "data", 4) == 0) {
            // Allegro's loader reads on after the data and makes a new
            // sample of every data chunk it meets, losing the one before.
            // It reads whole sample frames (up to 4 bytes) and does not
            // skip what is left of the chunk, and it steps over a chunk
            // whose length it cannot skip as if the length were not there,
            // so it may meet one anywhere after the samples.
            uint64_t tail = at + length - (length < 3 ? length : 3);
            usable = have_format && length <= file_size - at && !data_tag_after(f, tail);
            break;
        }
        // Chunks are padded to an even length.
        uint64_t skip = length + (length & 1);
        if (skip > file_size - at || fseek(f, (long)skip, SEEK_CUR) != 0)
            break;
        at += skip;
    }
    fclose(f);
    return usable;
}
