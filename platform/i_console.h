// Text console before the graphics start: print, read one key, clear.
//
// On a terminal a key is read in raw mode without echo, and the terminal's
// modes are put back right after the read, and on every way out while the
// read waits (exit, a fatal signal). When standard input is not a terminal
// one byte is read; end of input counts as a key, so a launch with no
// terminal never hangs.
#pragma once

// True when standard input is not a terminal and can give no key: it is
// closed, or it is /dev/null (what a desktop launcher or an autostart entry
// gives). A pipe or a file is read as the console, as a script expects.
// Called before anything else opens a file: a closed standard input gets
// /dev/null, so that no file or connection opened later takes its place
// and is read as the console.
bool console_has_no_input();

// Writes text to standard output and flushes it.
void console_print(const char *text);

// Prints text, then waits for one key and returns its 8-bit character
// code. An escape sequence (a function key, an arrow) counts as one key,
// whose code is ESC. End of input gives 0.
int console_prompt_key(const char *text);

// Clears the text screen and puts the cursor at its top left (a terminal
// only; a pipe gets no control codes).
void console_clear();

// Puts back the terminal modes saved before a raw read, if a read is in
// progress. Safe to call from a signal handler.
void console_restore();
