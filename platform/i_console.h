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

// Writes text to standard output and flushes it, then waits for one key and returns its 8-bit character
// code. An escape sequence (a function key, an arrow) counts as one key,
// whose code is ESC. End of input gives 0.
int console_prompt_key(const char *text);

// Clears the text screen and puts the cursor at its top left (a terminal
// only; a pipe gets no control codes).
void console_clear();

// Puts back the terminal modes saved before a raw read, if a read is in
// progress. Safe to call from a signal handler.
void console_restore();

// Around what the command line has to say (the help, the version, an
// error). On Windows a program started from a Command Prompt has no
// standard output or error: console_open_for_messages attaches them to the
// console of the program that started it, or, when there is none (started
// from a shortcut), collects them for a message box that
// console_close_for_messages shows. On Linux the terminal or whatever the
// streams lead to has them already, and nothing happens.
void console_open_for_messages();
void console_close_for_messages();

// While the command line is read: the name the C library's own messages
// (getopt's) start with, or with null back to what it was. Linux's getopt
// takes it from argv[0], which the caller sets; on Windows the C run-time
// has a program name of its own ("vornquist.exe").
void console_name_for_messages(const char *name);
