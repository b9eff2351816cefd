#pragma once

#include <cstdint>

namespace tippomat {

// The X keysym that stands for a code point, as the X11 keymap and the
// desktop portal's keyboard take it: Latin-1 keysyms are their code points
// (a letter's or digit's keysym is its ASCII code, a capital letter's its
// own), every other character has its Unicode keysym.
[[nodiscard]] constexpr std::uint32_t keysymFor(char32_t cp) {
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF)) {
        return cp;
    }
    return 0x01000000U | cp;
}

}  // namespace tippomat
