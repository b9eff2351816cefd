#pragma once

#include <optional>

#include "linux/x11/keymap.h"

using Display = struct _XDisplay;

namespace tippomat::x11 {

// The core keyboard's XKB keymap as the server holds it now (one round
// trip); none when the server does not answer with one.
[[nodiscard]] std::optional<Keymap> readXkbKeymap(Display* display);

}  // namespace tippomat::x11
