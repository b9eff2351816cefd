#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace tippomat::x11 {

// The X server's auto-repeat delay in ms, from XKB's RepeatKeys control
// (what `xset r rate` sets): how long a key stays down before the server
// repeats it. 0 when keys do not repeat (`xset r off`) or the server does
// not say. One round trip.
[[nodiscard]] std::int32_t repeatDelayMs(Display* display);

// The same on the display of that name (empty: the one $DISPLAY names),
// connected to for the call. XWayland takes its repeat delay from the
// compositor, so on a Wayland session this is the desktop's. 0 when the
// display cannot be opened.
[[nodiscard]] std::int32_t repeatDelayMs(const std::string& displayName);

}  // namespace tippomat::x11
