/* Sends a key press or release to a window as another client may: an
   event sent with XSendEvent, which the X server passes on as it is and
   which leaves its own record of the keyboard unchanged. Usage:
   send_key WINDOW-ID KEYSYM press|release|both */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void send(Display *d, Window w, KeyCode code, int type)
{
    XKeyEvent e;
    memset(&e, 0, sizeof e);
    e.type = type;
    e.display = d;
    e.window = w;
    e.root = DefaultRootWindow(d);
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = e.y = e.x_root = e.y_root = 1;
    e.same_screen = True;
    e.keycode = code;
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, (XEvent *)&e);
}

int main(int argc, char **argv)
{
    if (argc != 4 || (strcmp(argv[3], "press") != 0 && strcmp(argv[3], "release") != 0 &&
                      strcmp(argv[3], "both") != 0)) {
        fprintf(stderr, "usage: send_key WINDOW-ID KEYSYM press|release|both\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "send_key: cannot open the display\n");
        return 1;
    }
    Window w = (Window)strtoul(argv[1], NULL, 0);
    KeySym sym = XStringToKeysym(argv[2]);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) {
        fprintf(stderr, "send_key: no key for %s\n", argv[2]);
        return 2;
    }
    if (strcmp(argv[3], "release") != 0)
        send(d, w, code, KeyPress);
    if (strcmp(argv[3], "press") != 0)
        send(d, w, code, KeyRelease);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
