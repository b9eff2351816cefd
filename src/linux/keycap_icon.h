#pragma once

#include <QIcon>

namespace tippomat::qt {

// The window's icon, the 320 x 320 keycap, built from pixels compiled into
// the program: no file, no resource and no image reader (which would scan
// and load Qt's image format plugins while the window starts).
[[nodiscard]] QIcon keycapIcon();

}  // namespace tippomat::qt
