#pragma once

namespace tippomat::wayland {

// Whether a Wayland compositor takes a connection at WAYLAND_DISPLAY (its
// socket in XDG_RUNTIME_DIR); false when the variable is not set. The
// connection is closed again at once.
[[nodiscard]] bool compositorReachable();

}  // namespace tippomat::wayland
