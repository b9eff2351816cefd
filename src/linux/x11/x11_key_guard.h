#pragma once

namespace tippomat::x11 {

// The X11 side of tippomat-keyguard (x11_key_guard.cpp): guards Tippomat's
// XTest keys on the X display of that name until Tippomat is gone; the
// program's exit status.
int guardX11Keys(const char* displayName);

}  // namespace tippomat::x11
