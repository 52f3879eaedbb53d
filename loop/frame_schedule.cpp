/*
 * Steps one due time forward by fixed periods, so small delays do not add up.
 */
#include "loop/frame_schedule.h"

#include "loop/pacing.h"

// At 70 a second, 14285714 ns, rounded down.
static const int64_t FRAME_NS = 1000000000LL / FRAMES_PER_SECOND;

static int64_t next_due_ns = 0;

void restart_frame_schedule(int64_t now_ns)
{
    next_due_ns = now_ns;
}

bool next_frame_due(int64_t now_ns, int64_t *due_ns)
{
    next_due_ns += FRAME_NS;
    if (next_due_ns <= now_ns) {
        next_due_ns = now_ns;
        return false;
    }
    *due_ns = next_due_ns;
    return true;
}
