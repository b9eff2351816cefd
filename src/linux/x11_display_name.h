#pragma once

#include <string>

namespace tippomat::qt {

// The name of the X display the application is on, also when it came from
// -display rather than $DISPLAY.
[[nodiscard]] std::string x11DisplayName();

}  // namespace tippomat::qt
