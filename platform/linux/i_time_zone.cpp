// The Linux side of the time zone: glibc's tzset, which looks at TZ and, with
// TZ unset, at /etc/localtime. A time zone changed by re-pointing the
// /etc/localtime link (timedatectl) or by a new file in its place gives the
// path another file, and tzset then reads it.
#include "platform/i_time_zone.h"

#include <ctime>

void reread_time_zone()
{
    tzset();
}

bool time_zone_change_told()
{
    return false;
}
