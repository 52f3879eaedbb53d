// Quitting on Windows: Ctrl+C and Ctrl+Break in the console, the console
// window's close button, logging off and shutting down reach the program as
// console control events, on a thread of their own; the window's close
// button comes through Allegro.
#include "platform/i_signal.h"

#include <csignal>
#include <windows.h>

#include "platform/i_console.h"

static const int FATAL_SIGNALS[] = {SIGSEGV, SIGFPE, SIGILL, SIGABRT};
// What a quit event asks first: whether the frame loop takes it.
static bool (*quit_handler)() = nullptr;

static void on_fatal_signal(int sig)
{
    console_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

static BOOL WINAPI on_console_event(DWORD event)
{
    if (quit_handler == nullptr || !quit_handler()) {
        // Before the loop: the program ends at once, with the console's
        // modes put back, as Windows' own handler would end it.
        console_restore();
        return FALSE;
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The console is closing, or the session ending: Windows ends the
    // process as soon as this handler returns, so it waits here while the
    // shut-down sequence runs and saves the destination; the program's exit
    // ends the wait. Windows allows some five seconds.
    Sleep(INFINITE);
    return TRUE;
}

void install_signal_handlers(bool (*quit)())
{
    quit_handler = quit;
    SetConsoleCtrlHandler(on_console_event, TRUE);
    for (int sig : FATAL_SIGNALS)
        signal(sig, on_fatal_signal);
}
