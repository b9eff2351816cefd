#include "linux/wayland/compositor_reachable.h"

#include <wayland-client.h>

#include <cstdlib>

namespace tippomat::wayland {

bool compositorReachable() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        return false;  // without it the library would try "wayland-0"
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return false;
    }
    wl_display_disconnect(display);
    return true;
}

}  // namespace tippomat::wayland
