#include "platform/i_signal.h"

#include <csignal>
#include <cstring>

#include "platform/i_console.h"

static const int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
enum { FATAL_SIGNAL_COUNT = 6 };
static const int FATAL_SIGNALS[FATAL_SIGNAL_COUNT] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The handler each fatal signal had before ours: allegro_init's own, which
// closes the display, for most of them.
static void (*handler_before[FATAL_SIGNAL_COUNT])(int);
// What a quit signal asks first: whether the frame loop takes it.
static bool (*quit_handler)() = nullptr;

static void die_with(int sig)
{
    console_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void on_quit_signal(int sig)
{
    if (quit_handler != nullptr && quit_handler())
        return;
    die_with(sig);
}

static void on_fatal_signal(int sig)
{
    console_restore();
    for (int i = 0; i < FATAL_SIGNAL_COUNT; i++) {
        void (*before)(int) = handler_before[i];
        if (FATAL_SIGNALS[i] == sig && before != SIG_DFL && before != SIG_IGN && before != SIG_ERR)
            before(sig);
    }
    die_with(sig);
}

static void set_handler(int sig, void (*handler)(int))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void install_signal_handlers(bool (*quit)())
{
    quit_handler = quit;
    // Past a file-size limit a write should fail (and the capture or save
    // with it, silently), not kill the program before it saves.
    signal(SIGXFSZ, SIG_IGN);
    // A write to an X server that went away should fail, so that Xlib
    // reports the lost connection (and the destination is saved), not kill
    // the program on the spot.
    signal(SIGPIPE, SIG_IGN);
    for (int sig : QUIT_SIGNALS)
        set_handler(sig, on_quit_signal);
    // A fatal signal puts the terminal's modes back, then runs the handler
    // that was there before (allegro_init's restores the display).
    for (int i = 0; i < FATAL_SIGNAL_COUNT; i++) {
        struct sigaction old;
        sigaction(FATAL_SIGNALS[i], nullptr, &old);
        if (old.sa_handler != on_fatal_signal)
            handler_before[i] = (old.sa_flags & SA_SIGINFO) ? SIG_DFL : old.sa_handler;
        set_handler(FATAL_SIGNALS[i], on_fatal_signal);
    }
}
