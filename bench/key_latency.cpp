// From a key to the picture: presses digits into a running program's window
// through the X server (XTest) and times each until the window's pixels
// change where the colon does not blink. Run by bench/run.
//
//     bench_key_latency WINDOW_ID DIGITS [GAP_MS]
//
// First watches the window at rest for 1.2 s to learn which pixels the
// colon changes; then for each digit of DIGITS (GAP_MS apart, 650 by
// default) prints the milliseconds from the press to the first changed
// pixel outside them, or -1 when none came within a second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

static double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void sleep_ms(double ms)
{
    timespec ts;
    ts.tv_sec = (time_t)(ms / 1000);
    ts.tv_nsec = (long)((ms - ts.tv_sec * 1000.0) * 1e6);
    nanosleep(&ts, nullptr);
}

// The window's pixels, one 32-bit word each.
static bool grab(Display *d, Window w, int width, int height, std::vector<uint32_t> &out)
{
    XImage *im = XGetImage(d, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (im == nullptr)
        return false;
    out.resize((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out[(size_t)y * width + x] = (uint32_t)XGetPixel(im, x, y);
    XDestroyImage(im);
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s WINDOW_ID DIGITS [GAP_MS]\n", argv[0]);
        return 2;
    }
    Window w = (Window)strtoul(argv[1], nullptr, 0);
    const char *digits = argv[2];
    double gap = argc > 3 ? atof(argv[3]) : 650;
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        fprintf(stderr, "bench_key_latency: no X display\n");
        return 1;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) {
        fprintf(stderr, "bench_key_latency: no window %s\n", argv[1]);
        return 1;
    }
    int width = a.width, height = a.height;
    std::vector<uint32_t> before, now;
    std::vector<char> blinks((size_t)width * height, 0);
    if (!grab(d, w, width, height, before))
        return 1;
    // What changes at rest: the colon's lights.
    for (double end = now_ms() + 1200; now_ms() < end;) {
        sleep_ms(20);
        if (!grab(d, w, width, height, now))
            return 1;
        for (size_t i = 0; i < now.size(); i++)
            if (now[i] != before[i])
                blinks[i] = 1;
        before.swap(now);
    }
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    for (const char *p = digits; *p; p++) {
        char name[2] = {*p, 0};
        KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name));
        grab(d, w, width, height, before);
        double t0 = now_ms();
        XTestFakeKeyEvent(d, code, True, 0);
        XFlush(d);
        double seen = -1;
        while (now_ms() - t0 < 1000) {
            if (!grab(d, w, width, height, now))
                return 1;
            double t = now_ms();
            bool changed = false;
            for (size_t i = 0; i < now.size() && !changed; i++)
                changed = now[i] != before[i] && !blinks[i];
            if (changed) {
                seen = t - t0;
                break;
            }
        }
        sleep_ms(60);
        XTestFakeKeyEvent(d, code, False, 0);
        XFlush(d);
        printf("%.1f\n", seen);
        fflush(stdout);
        double left = gap - (now_ms() - t0);
        if (left > 0)
            sleep_ms(left);
    }
    XCloseDisplay(d);
    return 0;
}
