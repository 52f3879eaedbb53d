// The user's files: where the program keeps them, and how one is replaced.
#pragma once

#include <cstddef>

// Writes `size` bytes to the file `name` so that a reader finds either the
// old file whole or the new one whole, never a part: the bytes go to a
// temporary file in the same directory, which is flushed to the disk and
// then put in the place of `name` in one step. On any failure the temporary
// file is removed, the old file is left as it was, and false is returned.
bool replace_file(const char *name, const unsigned char *bytes, size_t size);

// Makes the current directory the one that holds the user's files, with the
// pictures and sounds beside them. On Linux the launcher has done this
// already, so nothing happens; on Windows the program does it itself (see
// platform/win/i_files.cpp). Returns true when the program goes on;
// otherwise it has put a message on standard error, sets `exit_status` and
// returns false.
bool enter_user_directory(int *exit_status);

// Where the settings file is: on Linux $XDG_CONFIG_HOME/vornquist/
// vornquist.cfg, or ~/.config/vornquist/vornquist.cfg; on Windows
// %APPDATA%\Vornquist\vornquist.cfg. False when there is no such place.
bool settings_file_path(char *path, int size);

// The help's last part: where the settings file and the user's files are on
// this system, and where to read more.
extern const char USAGE_FILES_TEXT[];
