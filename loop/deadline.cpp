/*
 * Keeps one function and its due time in two atomics, with INT64_MAX standing for nothing due.
 */
#include "loop/deadline.h"

#include <atomic>

// Read by the waits, written by set_deadline, possibly on another thread.
static std::atomic<void (*)(int64_t)> deadline_run(nullptr);
static std::atomic<int64_t> deadline_ns(INT64_MAX);

void set_deadline(void (*run)(int64_t now_ns), int64_t due_ns)
{
    // The due time goes in first, so a wait that sees the new function also sees its time.
    deadline_ns.store(run != nullptr ? due_ns : INT64_MAX);
    deadline_run.store(run);
}

int64_t deadline_due_ns()
{
    return deadline_ns.load();
}

void keep_the_deadline(int64_t now_ns)
{
    void (*run)(int64_t) = deadline_run.load();
    if (run != nullptr && now_ns >= deadline_ns.load()) {
        deadline_run.store(nullptr);
        deadline_ns.store(INT64_MAX);
        run(now_ns);
    }
}
