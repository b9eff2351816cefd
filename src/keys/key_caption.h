#pragma once

#include <string>
#include <string_view>

namespace tippomat {

// What the key label shows for a chosen key: the key upper-cased between
// single quotes, "'A'" for both a and A.
[[nodiscard]] std::u16string keyCaption(char16_t key);

}  // namespace tippomat
