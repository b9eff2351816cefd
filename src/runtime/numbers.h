#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tippomat {

// Numbers as the user types them into the bound fields.
//
// One grammar serves the numeric test, the conversion and the search for the
// longest numeric leading part, so the three agree by construction:
//
//     number := sign? ( digits+ ( separator digits* )? | separator digits+ )
//     sign   := '+' | '-'
//     digits := '0'..'9'
//
// The separator is the user's locale's decimal separator. "1," is a number
// (so that "1,5" can be typed one character at a time), a lone sign or a lone
// separator is not. A text whose value lies beyond the double range is not a
// number either; one too small for a double is zero.
[[nodiscard]] std::optional<double> toNumber(std::u16string_view text, char16_t separator);

[[nodiscard]] bool isNumeric(std::u16string_view text, char16_t separator);

// Length of the longest leading part of text that is a number, 0 when there is
// none. Linear in the length of the text.
[[nodiscard]] std::size_t longestNumericPrefix(std::u16string_view text, char16_t separator);

// Nearest whole number, a half to the even neighbour; nothing when the result
// lies outside the 32-bit signed range or the value is not finite.
[[nodiscard]] std::optional<std::int32_t> roundToInt32(double value);

// value * 1000.0, or nothing when the product is no finite double.
[[nodiscard]] std::optional<double> secondsToMilliseconds(double seconds);

// Upper case for ASCII letters, everything else unchanged.
[[nodiscard]] char16_t asciiUpper(char16_t c);

}  // namespace tippomat
