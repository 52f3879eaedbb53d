#include "loop/quit_requests.h"

#include <atomic>

#include "platform/i_loop_io.h"

// Atomic: a signal may be handled, and a console event comes, on any
// thread, not only the loop's.
static std::atomic<bool> quit_flag(false);
static std::atomic<int> loop_takes_requests(0);

bool quit_to_frame_loop()
{
    if (loop_takes_requests.load() == 0)
        return false;
    request_quit();
    return true;
}

void begin_quit_requests()
{
    loop_takes_requests.store(1);
}

void request_quit()
{
    quit_flag.store(true);
    wake_frame_loop();
}

bool quit_requested()
{
    return quit_flag.load();
}
