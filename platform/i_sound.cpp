/*
 * Points standard error at /dev/null while Allegro installs the sound driver, then puts the saved
 * descriptor back.
 */
#include "platform/i_sound.h"

#include <allegro.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int install_digital_driver(int driver_id)
{
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0)
        dup2(quiet, STDERR_FILENO);

    int result = install_sound(driver_id, MIDI_NONE, nullptr);

    if (saved >= 0 && quiet >= 0) {
        // Drains text still buffered into /dev/null before the descriptor is switched back.
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (quiet >= 0)
        close(quiet);
    if (saved >= 0)
        close(saved);
    return result;
}
