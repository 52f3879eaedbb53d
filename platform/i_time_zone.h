// The system's time zone, which the user (or a desktop that follows the
// laptop's place) may change while the program runs. The C library reads
// the zone once and its localtime_r keeps that reading: the time read here
// follows a change only once the library is told to look again.
#pragma once

// Has the C library look at the system's time zone again, so that the
// local times read after it are in the zone the system has now. Cheap
// enough for a few times a second: on Linux, with TZ unset, glibc's tzset
// stats /etc/localtime (following a symbolic link) and reads the zone's
// file again only when it is another file or has changed; on Windows the
// C library asks Windows for the zone. With TZ set the zone is TZ's and
// stays so.
void reread_time_zone();

// Whether the system has said, since the last reread_time_zone, that its
// time zone or clock changed, so that it is worth looking again at once.
// Windows says so to the program's window (WM_TIMECHANGE,
// WM_SETTINGCHANGE), and the loop is woken for it; Linux says nothing, and
// this is always false there.
bool time_zone_change_told();
