// A palette entry of Allegro's (6-bit levels) as a 32-bit 0xFFRRGGBB
// pixel: each level on the 8-bit scale, 0 to 0 and 63 to 255, its top bits
// repeated below (what Allegro's own colour conversion gives). The X11
// side's window icon and the Wayland side's buffers are made with it.
#pragma once

#include <allegro.h>
#include <cstdint>

inline uint32_t palette_level_8(unsigned char v)
{
    v &= 63;
    return (uint32_t)((v << 2) | (v >> 4));
}

inline uint32_t palette_xrgb(const RGB &c)
{
    return 0xFF000000u | palette_level_8(c.r) << 16 | palette_level_8(c.g) << 8 | palette_level_8(c.b);
}
