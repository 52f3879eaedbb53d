/* Starts a start-up sequence as a launcher does before it runs a program:
   "new: ID=... NAME=... SCREEN=0 TIMESTAMP=..." to the root window of the
   display in DISPLAY, 20 bytes a client message (the first
   _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO), the text's closing
   NUL included, all from one window of its own. The TIMESTAMP is the X
   server's time, taken from the PropertyNotify of a property changed on
   that window. The message names no WMCLASS, so the window manager ties
   the sequence to a window only through the window's _NET_STARTUP_ID.
   An ID that ends in "_TIME" gets the timestamp after it, as launchers
   name their sequences (a window manager reads the launch's time from
   there before TIMESTAMP, and ends a sequence whose time is long past).
   Prints the ID once the messages have reached the server.
   Usage: startup_send ID NAME */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

/* A value as the messages carry it: as it is when it has no space, quote
   or backslash, else in double quotes with each quote and backslash after
   a backslash. */
static int quote(const char *value, char *out, size_t size)
{
    int plain = value[0] != '\0' && strpbrk(value, " \"\\") == NULL;
    size_t n = 0;
    if (!plain)
        out[n++] = '"';
    for (const char *c = value; *c != '\0'; c++) {
        if (n + 4 >= size)
            return -1;
        if (!plain && (*c == '"' || *c == '\\'))
            out[n++] = '\\';
        out[n++] = *c;
    }
    if (!plain)
        out[n++] = '"';
    out[n] = '\0';
    return 0;
}

static Bool is_property_notify(Display *d, XEvent *e, XPointer window)
{
    (void)d;
    return e->type == PropertyNotify && e->xproperty.window == (Window)window;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: startup_send ID NAME\n");
        return 2;
    }
    if (strlen(argv[1]) > 400 || strlen(argv[2]) > 400) {
        fprintf(stderr, "startup_send: the ID or NAME is too long\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "startup_send: cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(d);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    Window own = XCreateWindow(d, root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                               CWOverrideRedirect | CWEventMask, &attributes);

    /* The server's time now: the time of a change to a property of our own. */
    Atom stamp = XInternAtom(d, "_VORNQUIST_STARTUP_SEND_TIME", False);
    unsigned char nothing = 0;
    XChangeProperty(d, own, stamp, XA_STRING, 8, PropModeReplace, &nothing, 0);
    XEvent e;
    XIfEvent(d, &e, is_property_notify, (XPointer)own);
    unsigned long timestamp = e.xproperty.time;

    char full_id[512], id[1100], name[1100];
    size_t n = strlen(argv[1]);
    if (n >= 5 && strcmp(argv[1] + n - 5, "_TIME") == 0)
        snprintf(full_id, sizeof full_id, "%s%lu", argv[1], timestamp);
    else
        snprintf(full_id, sizeof full_id, "%s", argv[1]);
    quote(full_id, id, sizeof id);
    quote(argv[2], name, sizeof name);
    char text[2300];
    snprintf(text, sizeof text, "new: ID=%s NAME=%s SCREEN=0 TIMESTAMP=%lu", id, name, timestamp);
    size_t length = strlen(text) + 1;
    Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
    for (size_t at = 0; at < length; at += 20) {
        memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = own;
        e.xclient.message_type = at == 0 ? begin : more;
        e.xclient.format = 8;
        size_t part = length - at < 20 ? length - at : 20;
        memcpy(e.xclient.data.b, text + at, part);
        XSendEvent(d, root, False, PropertyChangeMask, &e);
    }
    XSync(d, False);
    printf("%s\n", full_id);
    XDestroyWindow(d, own);
    XCloseDisplay(d);
    return 0;
}
