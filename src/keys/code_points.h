#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tippomat {

// The code points of UTF-16 text; an unpaired surrogate is dropped.
[[nodiscard]] std::u32string codePoints(std::u16string_view text);

// The X keysym that stands for a code point: Latin-1 keysyms are their code
// points (a letter's or digit's keysym is its ASCII code, a capital letter's
// its own), every other character has its Unicode keysym.
[[nodiscard]] std::uint32_t keysymFor(char32_t cp);

}  // namespace tippomat
