// Types keys into one window with XSendEvent, for a server without XTEST
// (where xdotool has no way to press a key):
//   synthetic_keys WINDOW KEY...
// Each KEY is a keysym name, optionally after ctrl+ or shift+ ("space",
// "x", "Tab", "ctrl+c"); it is pressed and released in the window, with the
// modifier in the event's state. The window must have the input focus for
// toolkits that route keys to their focus window.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void send(Display* display, Window window, const std::string& spec) {
    unsigned state = 0;
    std::string name = spec;
    for (;;) {
        if (name.rfind("ctrl+", 0) == 0) {
            state |= ControlMask;
            name.erase(0, 5);
        } else if (name.rfind("shift+", 0) == 0) {
            state |= ShiftMask;
            name.erase(0, 6);
        } else {
            break;
        }
    }
    const KeySym keysym = XStringToKeysym(name.c_str());
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
        std::fprintf(stderr, "synthetic_keys: no key for %s\n", spec.c_str());
        std::exit(1);
    }
    XKeyEvent event{};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.state = state;
    event.keycode = keycode;
    event.same_screen = True;
    event.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XSync(display, False);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: synthetic_keys WINDOW KEY...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "synthetic_keys: cannot open the display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    for (int i = 2; i < argc; ++i) {
        send(display, window, argv[i]);
    }
    XCloseDisplay(display);
    return 0;
}
