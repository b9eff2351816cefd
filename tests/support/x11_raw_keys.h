// Raw key events (XInput 2) for the X11 test programs: every key action at
// the server, whichever client has the focus or grabs the keyboard.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>

namespace tippomat::x11_tests {

// Selects raw key presses and releases on the root window from every master
// keyboard; the extension's opcode, or -1 without XInput 2.2 (from 2.1 on,
// raw events reach every client that asks, also while another client grabs
// the keyboard; 2.0 gave them to the grabber only).
inline int selectRawKeys(Display* display) {
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        return -1;
    }
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    return opcode;
}

}  // namespace tippomat::x11_tests
