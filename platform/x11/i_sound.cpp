#include "platform/i_sound.h"

#include <allegro.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>


// The menu names four cards; Linux has none of them, so each entry stands
// for one of the Linux digital drivers. ALSA is the program's own driver,
// fed by the main loop; the default entry (key 3, and every key that is not
// 1 to 4) tries it first, then whatever works in Allegro's order.
const int SOUND_DRIVERS[SOUND_CHOICE_COUNT] = {
    DIGI_OSS,             // 1) the kernel's OSS sound devices
    DIGI_VORNQUIST_ALSA,  // 2) ALSA, named directly
    DIGI_AUTODETECT,      // 3) ALSA, or else whatever works
    DIGI_JACK,            // 4) a JACK sound server
};

static int install_quietly(int driver_id)
{
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && quiet >= 0)
        dup2(quiet, STDERR_FILENO);

    int result = install_sound(driver_id, MIDI_NONE, nullptr);

    if (saved >= 0 && quiet >= 0) {
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
    }
    if (quiet >= 0)
        close(quiet);
    if (saved >= 0)
        close(saved);
    return result;
}

int install_digital_driver(int driver_id)
{
    if (driver_id == DIGI_AUTODETECT && install_quietly(DIGI_VORNQUIST_ALSA) == 0)
        return 0;
    return install_quietly(driver_id);
}
