// A look at a PCX file's header before Allegro's loader sees it. The loader
// trusts the header: a file of a few hundred bytes that claims 20,000 x
// 20,000 pixels makes it allocate hundreds of megabytes and then "load".
// A picture the program can use is 8 bits per pixel in one plane, at most
// PCX_MAX_SIDE pixels a side, and long enough to hold what it claims.
#pragma once

#include <cstddef>

enum { PCX_MAX_SIDE = 4096 };

// True when the file can be handed to load_pcx; otherwise false, with the
// reason in `why`. A picture smaller than min_w x min_h fails; need_palette
// asks for the 256-colour palette at the end of the file.
bool check_pcx_file(const char *name, int min_w, int min_h, bool need_palette, char *why,
                    size_t why_size);
