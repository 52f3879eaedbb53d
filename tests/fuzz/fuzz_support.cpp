/*
 * Starts Allegro once per process and puts files where the loaders look for them. fuzz_start has
 * to come first: the other two functions write under bare names, which land in the scratch
 * directory it enters.
 */
#include "fuzz_support.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "../shared/asset_list.h"
#include "sprites/sprites.h"

void fuzz_start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        abort();
    set_color_depth(8);
    back_buffer = create_bitmap(320, 200);
    // mkdtemp overwrites the six X's in place, so this is a writable array, and chdir then gets
    // the finished name.
    char dir[] = "/tmp/vornquist-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0)
        abort();
}

void fuzz_write_file(const char *name, const uint8_t *data, size_t size)
{
    FILE *f = fopen(name, "wb");
    if (f == nullptr)
        abort();
    // With size 0 nothing is written, which leaves an empty file for the loader.
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

void fuzz_copy_assets()
{
    static AssetList list;
    if (!read_asset_list(VORNQUIST_ASSETS_DIR, &list))
        abort();
    for (int i = 0; i < list.count; i++) {
        const char *name = list.names[i];
        char from[512];
        snprintf(from, sizeof from, "%s/%s", VORNQUIST_ASSETS_DIR, name);
        FILE *in = fopen(from, "rb");
        FILE *out = fopen(name, "wb");
        if (in == nullptr || out == nullptr)
            abort();
        char buf[8192];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0)
            fwrite(buf, 1, n, out);
        fclose(in);
        fclose(out);
    }
}
