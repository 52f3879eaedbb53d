// The console's output, the same on every system.
#pragma once

// Writes text to standard output and flushes it.
void console_print(const char *text);
