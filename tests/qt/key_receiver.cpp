// A plain X11 window that records every key that reaches it, for the
// end-to-end tests: the keystrokes Tippomat types must arrive here.
//
// Prints "ready <window id>" once the window is mapped, then one line per key
// press:
//   key <monotonic ns> <server ms> <keycode> <keysym hex> <state hex>
//       <utf-8 hex> <text>
// where text is what XLookupString makes of it (UTF-8, "-" when none), with
// its bytes in hex before it.
// Focus changes are printed as "focus in" / "focus out".
//
//   key_receiver [X Y [--show]]   at X Y; with --show the window also shows
//                                 the characters it got (for screenshots), drawn
//                                 after each key has been stamped and printed
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/select.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile std::sig_atomic_t stop = 0;

void onSignal(int) { stop = 1; }

long long monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

std::string hex(const char* bytes, int n) {
    if (n <= 0) {
        return "-";
    }
    std::string out;
    char buf[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        out += buf;
    }
    return out;
}

// Latin-1 bytes from XLookupString as UTF-8.
std::string latin1ToUtf8(const char* bytes, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The count and the last characters received, in the server's built-in font.
void drawReceived(Display* display, Window window, GC gc, const std::string& received,
                  unsigned count) {
    constexpr std::size_t perLine = 46;
    constexpr std::size_t lines = 5;
    XClearWindow(display, window);
    const std::string heading = "key receiver: " + std::to_string(count) + " keys";
    XDrawString(display, window, gc, 8, 18, heading.c_str(), static_cast<int>(heading.size()));
    const std::size_t shown = std::min(received.size(), perLine * lines);
    const std::string tail = received.substr(received.size() - shown);
    for (std::size_t line = 0; line * perLine < tail.size(); ++line) {
        const std::string row = tail.substr(line * perLine, perLine);
        XDrawString(display, window, gc, 8, static_cast<int>(40 + 16 * line), row.c_str(),
                    static_cast<int>(row.size()));
    }
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    int x = 0;
    int y = 0;
    if (argc >= 3) {
        x = std::atoi(argv[1]);
        y = std::atoi(argv[2]);
    }
    const bool show = argc >= 4 && std::strcmp(argv[3], "--show") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "key_receiver: cannot open display\n");
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    const int screen = XDefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, XRootWindow(display, screen), x, y, 300, 120, 1,
                            XBlackPixel(display, screen), XWhitePixel(display, screen));
    XStoreName(display, window, "key receiver");
    XSelectInput(display, window,
                 KeyPressMask | FocusChangeMask | StructureNotifyMask | (show ? ExposureMask : 0));
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, XBlackPixel(display, screen));
    std::string received;  // what keys typed, for --show
    unsigned count = 0;
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            break;
        }
    }
    std::printf("ready %lu\n", window);
    std::fflush(stdout);

    const int fd = XConnectionNumber(display);
    while (stop == 0) {
        if (XPending(display) == 0) {
            fd_set in;
            FD_ZERO(&in);
            FD_SET(fd, &in);
            timeval timeout{0, 100'000};
            select(fd + 1, &in, nullptr, nullptr, &timeout);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const long long now = monotonicNs();
        switch (event.type) {
            case KeyPress: {
                char text[32];
                KeySym keysym = NoSymbol;
                const int n = XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                const std::string typed = latin1ToUtf8(text, n);
                std::printf("key %lld %lu %u %lx %x %s %s\n", now, event.xkey.time,
                            event.xkey.keycode, keysym, event.xkey.state,
                            hex(typed.data(), static_cast<int>(typed.size())).c_str(),
                            typed.empty() ? "-" : typed.c_str());
                std::fflush(stdout);
                if (show && !typed.empty()) {
                    received += typed;
                    ++count;
                    drawReceived(display, window, gc, received, count);
                }
                break;
            }
            case Expose:
                if (show && event.xexpose.count == 0) {
                    drawReceived(display, window, gc, received, count);
                }
                break;
            case MappingNotify:
                XRefreshKeyboardMapping(&event.xmapping);
                break;
            case FocusIn:
                std::printf("focus in\n");
                std::fflush(stdout);
                break;
            case FocusOut:
                std::printf("focus out\n");
                std::fflush(stdout);
                break;
            default:
                break;
        }
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
