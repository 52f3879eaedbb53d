/* Preloaded into the program by the end-to-end tests: writes the digital
 * driver that each install_sound call asks for, as its four-letter id (or
 * "AUTO" for autodetection), one line a call, to the file named by
 * VORNQUIST_DRIVER_LOG, then calls Allegro's own install_sound. Every
 * driver the program may ask for falls back to ALSA in Debian's Allegro,
 * so what was asked for cannot be heard. The program's own ALSA driver is
 * "VQAL". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

int install_sound(int digi, int midi, const char *cfg_path)
{
    int (*real)(int, int, const char *) = (int (*)(int, int, const char *))dlsym(RTLD_NEXT, "install_sound");
    const char *log = getenv("VORNQUIST_DRIVER_LOG");
    FILE *f = log ? fopen(log, "a") : NULL;
    if (f) {
        if (digi == -1)
            fputs("AUTO\n", f);
        else
            fprintf(f, "%c%c%c%c\n", (digi >> 24) & 255, (digi >> 16) & 255, (digi >> 8) & 255, digi & 255);
        fclose(f);
    }
    return real ? real(digi, midi, cfg_path) : -1;
}
