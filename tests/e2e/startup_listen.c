/* Listens on the root window for the first whole start-up notification
   message (_NET_STARTUP_INFO_BEGIN, then _NET_STARTUP_INFO, 20 bytes each,
   up to the text's NUL) and prints its text on a line of its own. Prints
   "ready" once it listens. Exits 1 when none came within SECONDS.
   Usage: startup_listen SECONDS */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: startup_listen SECONDS\n");
        return 2;
    }
    double deadline = now() + atof(argv[1]);
    Display *d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "startup_listen: cannot open the display\n");
        return 1;
    }
    Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    XSync(d, False);
    printf("ready\n");
    fflush(stdout);

    char text[4096];
    size_t length = 0;
    Window from = None;
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != ClientMessage || e.xclient.format != 8)
                continue;
            if (e.xclient.message_type == begin) {
                from = e.xclient.window;
                length = 0;
            } else if (e.xclient.message_type != more || e.xclient.window != from || from == None) {
                continue;
            }
            for (int i = 0; i < 20; i++) {
                char c = e.xclient.data.b[i];
                if (c == '\0') {
                    text[length] = '\0';
                    printf("%s\n", text);
                    fflush(stdout);
                    XCloseDisplay(d);
                    return 0;
                }
                if (length + 1 < sizeof text)
                    text[length++] = c;
            }
        }
        double left = deadline - now();
        if (left <= 0)
            break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        struct timeval tv = {(time_t)left, (suseconds_t)((left - (time_t)left) * 1e6)};
        select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
    }
    fprintf(stderr, "startup_listen: no message within %s s\n", argv[1]);
    XCloseDisplay(d);
    return 1;
}
