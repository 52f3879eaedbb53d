// What the Windows side's time zone (platform/win/i_time_zone.cpp) offers
// the rest of the Windows side: the window's messages that say the zone or
// the clock changed.
#pragma once

// On any thread (Allegro's window thread): Windows said its time zone or
// clock changed. The frame loop is woken and its next reading looks at the
// zone again.
void tell_time_zone_changed();
