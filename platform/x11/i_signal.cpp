#include "platform/i_signal.h"

#include <csignal>
#include <cstring>

#include "platform/i_console.h"
#include "platform/shared/quit_requests.h"

static const int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
static const int FATAL_SIGNALS[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

static void die_with(int sig)
{
    console_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void on_quit_signal(int sig)
{
    if (loop_takes_quit_requests()) {
        request_quit();
        return;
    }
    die_with(sig);
}

static void on_fatal_signal(int sig)
{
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

void install_signal_handlers()
{
    // Past a file-size limit a write should fail (and the capture or save
    // with it, silently), not kill the program before it saves.
    signal(SIGXFSZ, SIG_IGN);
    // A write to an X server that went away should fail, so that Xlib
    // reports the lost connection (and the destination is saved), not kill
    // the program on the spot.
    signal(SIGPIPE, SIG_IGN);
    for (int sig : QUIT_SIGNALS)
        set_handler(sig, on_quit_signal);
    for (int sig : FATAL_SIGNALS) {
        // After allegro_init its own handler is in place for the fatal
        // signals; it restores the display, and the terminal is no longer
        // in raw mode by then, so it is kept.
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_DFL)
            set_handler(sig, on_fatal_signal);
    }
}
