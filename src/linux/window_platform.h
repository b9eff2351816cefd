#pragma once

namespace tippomat::qt {

// Where the window opens, decided before Qt starts:
// - on the X display of DISPLAY whenever it can be reached: an X11 session,
//   or XWayland on a Wayland session (the window is then an X11 window, as
//   every keystroke path and F6's grab expect);
// - on the Wayland compositor itself (Qt's Wayland platform) where no X
//   display can be reached but a compositor at WAYLAND_DISPLAY can: a
//   Wayland session without XWayland;
// - nowhere when neither can be reached.
enum class WindowPlatform { X11, Wayland, Nowhere };

[[nodiscard]] WindowPlatform windowPlatform();

}  // namespace tippomat::qt
