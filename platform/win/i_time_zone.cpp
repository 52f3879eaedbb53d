// The Windows side of the time zone: the C library's _tzset, which asks
// Windows for the zone each time (localtime_r asks only once). Windows
// tells the top-level windows when the zone or the clock changes; Allegro's
// window hears it (platform/win/i_display.cpp) and the next reading looks
// again at once rather than at the next regular look.
#include "platform/i_time_zone.h"
#include "platform/win/i_time_zone.h"

#include <atomic>
#include <ctime>

#include "platform/i_loop_io.h"

static std::atomic<bool> change_told(false);

void reread_time_zone()
{
    change_told.store(false);
    _tzset();
}

bool time_zone_change_told()
{
    return change_told.load();
}

void tell_time_zone_changed()
{
    change_told.store(true);
    wake_frame_loop();
}
