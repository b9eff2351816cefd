// The machine's floor for keystroke timing: a bare loop that sleeps to
// absolute deadlines on CLOCK_MONOTONIC (clock_nanosleep, TIMER_ABSTIME) and
// sends one key through XTest at each, into whatever window has the focus.
// No toolkit, no event loop, no timer of ours: what any program that sleeps
// on the kernel's clock and types through the X server gets at best, without
// spinning. The keystroke benchmark runs it beside Tippomat and xdotool into
// the same receiving window.
//
//   keystroke_floor WAIT_MS COUNT     (COUNT keys, WAIT_MS apart; DISPLAY set)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: keystroke_floor WAIT_MS COUNT\n");
        return 2;
    }
    const long waitMs = std::atol(argv[1]);
    const long count = std::atol(argv[2]);
    if (waitMs <= 0 || count <= 0) {
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "keystroke_floor: cannot open the display\n");
        return 1;
    }
    const KeyCode key = XKeysymToKeycode(display, XK_a);
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (long i = 0; i < count; ++i) {
        if (i > 0) {
            due.tv_sec += waitMs / 1000;
            due.tv_nsec += (waitMs % 1000) * 1'000'000L;
            if (due.tv_nsec >= 1'000'000'000L) {
                due.tv_sec += 1;
                due.tv_nsec -= 1'000'000'000L;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        }
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
