#include "linux/window_platform.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include "linux/wayland/compositor_reachable.h"

namespace tippomat::qt {
namespace {

bool x11Reachable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

}  // namespace

WindowPlatform windowPlatform() {
    if (x11Reachable()) {
        return WindowPlatform::X11;
    }
    if (wayland::compositorReachable()) {
        return WindowPlatform::Wayland;
    }
    return WindowPlatform::Nowhere;
}

}  // namespace tippomat::qt
