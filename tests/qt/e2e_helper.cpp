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
//   e2e_helper on-key KEYCODE down|up click X Y | f6 | close WID | signal PID SIGNAL...
//                                  prints "armed", waits for KEYCODE to go
//                                  down (or up) at the server (any client's
//                                  key), then at once clicks at X Y, presses
//                                  and lets go of F6, asks window WID to
//                                  close, or sends process PID the signals
//                                  (numbers) one after the other, and
//                                  prints "down <ns> acted <ns> up
//                                  <ns>" once the key is up again (up -1:
//                                  still down a second later; after "up",
//                                  down is the moment of the release)
//   e2e_helper raw-keys KEYCODE    prints "ready", then "press <ns>" or
//                                  "release <ns>" for every action on
//                                  KEYCODE that reaches the server (XInput 2
//                                  raw events: also those it drops), until
//                                  killed
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "../support/x11_raw_keys.h"

namespace {

using tippomat::x11_tests::selectRawKeys;

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int grabF6(Display* display) {
    const Window root = DefaultRootWindow(display);
    const KeyCode f6 = XKeysymToKeycode(display, XK_F6);
    // Num Lock is Mod2 on the keyboards the tests use.
    for (const unsigned mods :
         {0U, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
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

void closeWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

bool keyDown(Display* display, int key) {
    char bits[32];
    XQueryKeymap(display, bits);
    return ((static_cast<unsigned char>(bits[key / 8]) >> (key % 8)) & 1U) != 0;
}

// The next raw key event: its type and keycode.
void nextRawKey(Display* display, int opcode, int& type, int& key) {
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.xcookie.type == GenericEvent && event.xcookie.extension == opcode &&
            XGetEventData(display, &event.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            type = raw->evtype;
            key = raw->detail;
            XFreeEventData(display, &event.xcookie);
            if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
                return;
            }
        }
    }
}

int onKey(Display* display, int key, bool onPress, char** action, int actionArgs) {
    const int opcode = selectRawKeys(display);
    if (opcode < 0 || actionArgs < 1) {
        return 2;
    }
    const int awaited = onPress ? XI_RawKeyPress : XI_RawKeyRelease;
    const bool click = std::strcmp(action[0], "click") == 0 && actionArgs == 3;
    const bool f6 = std::strcmp(action[0], "f6") == 0;
    const bool close = std::strcmp(action[0], "close") == 0 && actionArgs == 2;
    const bool sendSignals = std::strcmp(action[0], "signal") == 0 && actionArgs >= 3;
    if (!click && !f6 && !close && !sendSignals) {
        return 2;
    }
    if (click) {
        XTestFakeMotionEvent(display, -1, std::atoi(action[1]), std::atoi(action[2]), CurrentTime);
        XSync(display, False);
    }
    std::printf("armed\n");
    std::fflush(stdout);
    int type = 0;
    int code = 0;
    do {
        nextRawKey(display, opcode, type, code);
    } while (type != awaited || code != key);
    const long long down = monotonicNs();
    if (click) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
    } else if (f6) {
        const KeyCode f6Key = XKeysymToKeycode(display, XK_F6);
        XTestFakeKeyEvent(display, f6Key, True, CurrentTime);
        XTestFakeKeyEvent(display, f6Key, False, CurrentTime);
        XSync(display, False);
    } else if (sendSignals) {
        const auto pid = static_cast<pid_t>(std::atoi(action[1]));
        for (int i = 2; i < actionArgs; ++i) {
            kill(pid, std::atoi(action[i]));
        }
    } else {
        closeWindow(display, std::strtoul(action[1], nullptr, 0));
    }
    const long long acted = monotonicNs();
    long long up = -1;
    while (monotonicNs() - acted < 1'000'000'000LL) {
        if (!keyDown(display, key)) {
            up = monotonicNs();
            break;
        }
        const timespec pause{0, 200'000};
        nanosleep(&pause, nullptr);
    }
    std::printf("down %lld acted %lld up %lld\n", down, acted, up);
    return 0;
}

int rawKeys(Display* display, int key) {
    const int opcode = selectRawKeys(display);
    if (opcode < 0) {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        int type = 0;
        int code = 0;
        nextRawKey(display, opcode, type, code);
        if (code == key) {
            std::printf("%s %lld\n", type == XI_RawKeyPress ? "press" : "release", monotonicNs());
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: e2e_helper close WID | down | mods | now | grab-f6 | click X Y | "
                     "on-key KEYCODE down|up ACTION | raw-keys KEYCODE\n");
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
        closeWindow(display, std::strtoul(argv[2], nullptr, 0));
    } else if (std::strcmp(argv[1], "on-key") == 0 && argc >= 5) {
        status = onKey(display, std::atoi(argv[2]), std::strcmp(argv[3], "down") == 0, argv + 4,
                       argc - 4);
    } else if (std::strcmp(argv[1], "raw-keys") == 0 && argc == 3) {
        status = rawKeys(display, std::atoi(argv[2]));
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
