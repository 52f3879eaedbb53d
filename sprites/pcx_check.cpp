/*
 * Judges from a PCX file's header, size and palette marker whether the picture can be loaded. The
 * file is read and closed before any header field is tested. The tests then go from format to
 * dimensions to length, later ones relying on limits set by earlier ones, and the first to fail
 * puts its reason in why.
 */
#include "sprites/pcx_check.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

enum { PCX_HEADER_BYTES = 128, PCX_PALETTE_BYTES = 769, PCX_RUN_MAX = 63 };

static unsigned read_u16(const unsigned char *p)
{
    return (unsigned)p[0] | ((unsigned)p[1] << 8);
}

bool check_pcx_file(const char *name, int min_w, int min_h, bool need_palette, char *why,
                    size_t why_size)
{
    FILE *f = fopen(name, "rb");
    if (f == nullptr) {
        snprintf(why, why_size, "%s", errno == ENOENT ? "the file is missing" : strerror(errno));
        return false;
    }
    struct stat st;
    unsigned char h[PCX_HEADER_BYTES];
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        fclose(f);
        snprintf(why, why_size, "it is not a regular file");
        return false;
    }
    size_t got = fread(h, 1, sizeof h, f);
    unsigned char marker = 0;
    // The size test keeps the seek from landing inside the header. A shorter file leaves marker at
    // 0 and is refused further down.
    if (need_palette && st.st_size >= PCX_HEADER_BYTES + PCX_PALETTE_BYTES &&
        fseek(f, (long)(st.st_size - PCX_PALETTE_BYTES), SEEK_SET) == 0) {
        if (fread(&marker, 1, 1, f) != 1)
            marker = 0;
    }
    fclose(f);

    // A short read leaves the rest of h unset, so got is tested before any header byte.
    if (got < sizeof h || h[0] != 0x0A || h[2] != 1) {
        snprintf(why, why_size, "it is not a PCX picture");
        return false;
    }
    unsigned bits = h[3], planes = h[65];
    if (bits != 8 || planes != 1) {
        snprintf(why, why_size, "it has %u bits per pixel in %u planes; 256 colours (8 bits, one plane) are needed",
                 bits, planes);
        return false;
    }
    unsigned xmin = read_u16(h + 4), ymin = read_u16(h + 6);
    unsigned xmax = read_u16(h + 8), ymax = read_u16(h + 10);
    unsigned bytes_per_line = read_u16(h + 66);
    // Both corners belong to the picture, so 0 to 319 is 320 wide. Refusing reversed corners here
    // keeps the unsigned subtraction below from wrapping.
    if (xmax < xmin || ymax < ymin) {
        snprintf(why, why_size, "its header gives no size");
        return false;
    }
    unsigned w = xmax - xmin + 1, height = ymax - ymin + 1;
    if (w > PCX_MAX_SIDE || height > PCX_MAX_SIDE) {
        snprintf(why, why_size, "it claims %ux%u pixels, more than %d a side", w, height, PCX_MAX_SIDE);
        return false;
    }
    if ((int)w < min_w || (int)height < min_h) {
        snprintf(why, why_size, "it is %ux%u; at least %dx%d is needed", w, height, min_w, min_h);
        return false;
    }
    if (bytes_per_line < w || bytes_per_line > 2 * PCX_MAX_SIDE) {
        snprintf(why, why_size, "its header gives %u bytes a line for %u pixels", bytes_per_line, w);
        return false;
    }
    // Run-length coding packs at most 63 bytes into two.
    uint64_t pixels = (uint64_t)bytes_per_line * height;
    // Rounds up to whole two-byte runs: 320 bytes a line by 200 lines is 64000, (64000 + 62) / 63
    // is 1016 runs, so at least 2032 bytes.
    uint64_t least = 2 * ((pixels + PCX_RUN_MAX - 1) / PCX_RUN_MAX);
    uint64_t palette = need_palette ? PCX_PALETTE_BYTES : 0;
    if ((uint64_t)st.st_size < PCX_HEADER_BYTES + least + palette) {
        snprintf(why, why_size, "the file is too short for the %ux%u pixels it claims", w, height);
        return false;
    }
    if (need_palette && marker != 0x0C) {
        snprintf(why, why_size, "it has no 256-colour palette");
        return false;
    }
    return true;
}
