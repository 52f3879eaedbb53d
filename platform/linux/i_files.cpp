/*
 * Swaps in a file's new contents by a rename, so the old file stays whole until then, and builds
 * the settings path; failures return false without a message.
 */
#include "platform/i_files.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

const char USAGE_FILES_TEXT[] =
    "Files:\n"
    "  $XDG_CONFIG_HOME/vornquist/vornquist.cfg (~/.config/vornquist/vornquist.cfg)\n"
    "          settings: scale, fullscreen (0 or 1), volume and sound in a\n"
    "          [vornquist] section; the command line overrides them\n"
    "  lasttime, screen00.bmp ... and the pictures and sounds are in the\n"
    "          current directory (~/.local/share/vornquist from the launcher)\n"
    "\n"
    "See vornquist(6) for more.\n";

bool replace_file(const char *name, const unsigned char *bytes, size_t size)
{
    char temp_name[256];
    // The suffix and terminator take 8 bytes: a 248-byte name fits, a 249-byte one is refused.
    if (snprintf(temp_name, sizeof temp_name, "%s.XXXXXX", name) >= (int)sizeof temp_name)
        return false;
    int fd = mkstemp(temp_name);
    if (fd < 0)
        return false;

    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t mask = umask(0);
    // The mask can be read only by setting it, hence the immediate restore; 022 gives mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        unlink(temp_name);
        return false;
    }
    bool ok = fwrite(bytes, 1, size, f) == size;
    // Each call precedes `&& ok` so that it runs even after a failure; fclose must release the
    // descriptor.
    ok = fflush(f) == 0 && ok;
    // Synced before the rename, lest a crash leave the name on incomplete data.
    ok = fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(temp_name, name) != 0) {
        unlink(temp_name);
        return false;
    }
    return true;
}

bool enter_user_directory(int *exit_status)
{
    (void)exit_status;
    return true;
}

bool settings_file_path(char *path, int size)
{
    // A relative XDG_CONFIG_HOME is to be ignored, as an unset one is.
    const char *config = getenv("XDG_CONFIG_HOME");
    int n;
    if (config != nullptr && config[0] == '/') {
        n = snprintf(path, (size_t)size, "%s/vornquist/vornquist.cfg", config);
    } else {
        const char *home = getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return false;
        n = snprintf(path, (size_t)size, "%s/.config/vornquist/vornquist.cfg", home);
    }
    // A length equal to size already lost its last character to the terminator.
    return n > 0 && n < size;
}
