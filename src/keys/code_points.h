#pragma once

#include <string>
#include <string_view>

namespace tippomat {

// The code points of UTF-16 text; an unpaired surrogate is dropped.
[[nodiscard]] std::u32string codePoints(std::u16string_view text);

}  // namespace tippomat
