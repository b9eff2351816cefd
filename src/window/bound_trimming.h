#pragma once

#include <cstddef>
#include <string_view>

namespace tippomat {

// The bound fields keep only text that is empty or a number: of a new text,
// the longest leading part that is empty or numeric stays. Whatever made the
// text non-numeric goes, with everything behind it. One linear pass.
[[nodiscard]] std::u16string_view trimmedBoundText(std::u16string_view text, char16_t separator);

}  // namespace tippomat
