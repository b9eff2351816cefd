#include "schedule/bound_order.h"

#include "runtime/numbers.h"

namespace tippomat {

bool boundsOutOfOrder(std::u16string_view first, std::u16string_view second, char16_t separator) {
    const auto a = toNumber(first, separator);
    const auto b = toNumber(second, separator);
    return a && b && *a > *b;
}

}  // namespace tippomat
