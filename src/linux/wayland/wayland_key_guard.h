#pragma once

namespace tippomat::wayland {

// The Wayland side of tippomat-keyguard (wayland_key_guard.cpp): guards the
// key Tippomat's virtual keyboard holds, on the compositor of
// WAYLAND_DISPLAY, until Tippomat is gone; the program's exit status.
int guardWaylandKeys();

}  // namespace tippomat::wayland
