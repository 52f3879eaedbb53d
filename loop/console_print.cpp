// The console's output, the same on every system: standard output, flushed
// at once so that a prompt shows before the key is read.
#include "loop/console_print.h"

#include <cstdio>

void console_print(const char *text)
{
    fputs(text, stdout);
    fflush(stdout);
}
