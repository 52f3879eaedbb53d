#include "platform/i_console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static struct termios saved_modes;
static volatile sig_atomic_t modes_saved = 0;

bool console_has_no_input()
{
    if (isatty(STDIN_FILENO))
        return false;
    struct stat in, null_device;
    if (fstat(STDIN_FILENO, &in) != 0) {
        if (errno != EBADF)
            return false;
        // The lowest free descriptor: standard input's own.
        int fd = open("/dev/null", O_RDONLY);
        if (fd > STDIN_FILENO) {
            dup2(fd, STDIN_FILENO);
            close(fd);
        }
        return true;
    }
    return S_ISCHR(in.st_mode) && stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) &&
           in.st_rdev == null_device.st_rdev;
}

void console_restore()
{
    if (modes_saved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
        modes_saved = 0;
    }
}

static int read_byte(unsigned char *c)
{
    for (;;) {
        ssize_t n = read(STDIN_FILENO, c, 1);
        if (n == 1)
            return 1;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return 0;
    }
}

// After the first byte of a key, the rest of a multi-byte key (an escape
// sequence or a UTF-8 character) arrives at once; swallow it so that it is
// not taken for the next key.
static void drain_rest_of_key()
{
    struct pollfd p;
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    unsigned char c;
    while (poll(&p, 1, 30) > 0 && (p.revents & POLLIN)) {
        if (read_byte(&c) != 1)
            break;
    }
}

// The prompt goes out at once, so that it shows before the key is read.
static void print_flushed(const char *text)
{
    fputs(text, stdout);
    fflush(stdout);
}

int console_prompt_key(const char *text)
{
    unsigned char c = 0;
    struct termios raw;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0) {
        print_flushed(text);
        return read_byte(&c) == 1 ? c : 0;
    }

    // Raw mode goes on before the text is shown, so that a key typed the
    // moment the prompt appears is not echoed.
    raw = saved_modes;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    modes_saved = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    print_flushed(text);
    int got = read_byte(&c);
    if (got == 1 && (c == 27 || c >= 0xC0))
        drain_rest_of_key();

    console_restore();
    return got == 1 ? c : 0;
}

void console_clear()
{
    if (isatty(STDOUT_FILENO))
        print_flushed("\033[H\033[2J");
}

// The terminal, a pipe or a file: standard output and error are there.
void console_open_for_messages()
{
}

void console_close_for_messages()
{
}

// glibc's getopt names the program by argv[0], which the caller sets.
void console_name_for_messages(const char *name)
{
    (void)name;
}
