#include "window/bound_trimming.h"

#include "runtime/numbers.h"

namespace tippomat {

std::u16string_view trimmedBoundText(std::u16string_view text, char16_t separator) {
    return text.substr(0, longestNumericPrefix(text, separator));
}

}  // namespace tippomat
