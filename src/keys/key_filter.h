#pragma once

#include <cstdint>

namespace tippomat {

// True for the character codes that can be chosen as the key to send:
// the ASCII digits and the unaccented Latin letters, both cases.
[[nodiscard]] bool isSendableKeyCode(std::int16_t code);

}  // namespace tippomat
