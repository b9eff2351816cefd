// Small actions the end-to-end tests need and xdotool lacks.
//   e2e_helper close <window id>   ask the window to close (WM_DELETE_WINDOW),
//                                  as a window manager's close button does
//   e2e_helper mods                print the keyboard's modifier state:
//                                  "base <hex> latched <hex> locked <hex> group <n>"
//   e2e_helper down                print the keycodes that are down on the
//                                  server (XQueryKeymap), one line, empty
//                                  when none is
//   e2e_helper now                 print CLOCK_MONOTONIC in nanoseconds, the
//                                  clock of the key receiver
//   e2e_helper grab-f6             another program holding F6: grabs it on the
//                                  root window (with and without Caps Lock and
//                                  Num Lock), prints "grabbed", then
//                                  "f6 <ns>" for each press it gets, until
//                                  killed
//   e2e_helper click X Y           a left click at X Y (XTest); prints the
//                                  moment the server has taken the release,
//                                  on which a button acts, in the clock of
//                                  the key receiver
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace {

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int grabF6(Display* display) {
    const Window root = DefaultRootWindow(display);
    const KeyCode f6 = XKeysymToKeycode(display, XK_F6);
    // Num Lock is Mod2 on the keyboards the tests use.
    for (const unsigned mods : {0U, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
        XGrabKey(display, f6, mods, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress && event.xkey.keycode == f6) {
            std::printf("f6 %lld\n", monotonicNs());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_helper close WID | down | mods | now | grab-f6 | click X Y\n");
        return 2;
    }
    if (std::strcmp(argv[1], "now") == 0) {
        std::printf("%lld\n", monotonicNs());
        return 0;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "e2e_helper: cannot open display\n");
        return 1;
    }
    int status = 0;
    if (std::strcmp(argv[1], "close") == 0 && argc == 3) {
        const Window window = std::strtoul(argv[2], nullptr, 0);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    } else if (std::strcmp(argv[1], "grab-f6") == 0) {
        status = grabF6(display);
    } else if (std::strcmp(argv[1], "click") == 0 && argc == 4) {
        XTestFakeMotionEvent(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        std::printf("%lld\n", monotonicNs());
    } else if (std::strcmp(argv[1], "down") == 0) {
        char bits[32];
        XQueryKeymap(display, bits);
        const char* separator = "";
        for (int key = 0; key < 256; ++key) {
            if (((static_cast<unsigned char>(bits[key / 8]) >> (key % 8)) & 1U) != 0) {
                std::printf("%s%d", separator, key);
                separator = " ";
            }
        }
        std::printf("\n");
    } else if (std::strcmp(argv[1], "mods") == 0) {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        std::printf("base %x latched %x locked %x group %d\n", state.base_mods, state.latched_mods,
                    state.locked_mods, state.group);
    } else {
        std::fprintf(stderr, "e2e_helper: unknown command %s\n", argv[1]);
        status = 2;
    }
    XCloseDisplay(display);
    return status;
}
