#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "runtime/random_source.h"
#include "schedule/bound_problem.h"

namespace tippomat {

// The longest timer period; a longer wait runs as a chain of stretches.
inline constexpr std::int32_t kStretch = 10000;

// A wait armed on the timer: the period to set and the length of the whole
// wait, both in ms. Form1 counts the length down in its `interval`.
struct ArmedWait {
    std::int32_t period;
    std::int32_t length;

    friend bool operator==(const ArmedWait&, const ArmedWait&) = default;
};

// Draws the next wait from the two bound texts (in seconds). Identical texts
// give a fixed wait; different texts a random one between the bounds. Every
// wait is at least 1 ms, so a running cycle always ticks again. A bound that
// is empty, negative or too large for the millisecond range gives the
// problem instead, the first field's before the second's.
[[nodiscard]] std::variant<ArmedWait, BoundProblem> drawWait(std::u16string_view first,
                                                             std::u16string_view second,
                                                             char16_t separator,
                                                             RandomSource& random);

}  // namespace tippomat
