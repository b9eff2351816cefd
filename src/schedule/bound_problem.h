#pragma once

#include <string>

namespace tippomat {

enum class BoundField { First, Second };

enum class BoundFault {
    NotANumber,  // empty, or no number at all
    Negative,
    TooLarge,    // the milliseconds leave the 32-bit range
};

// Why a bound cannot be used for a wait.
struct BoundProblem {
    BoundField field;
    BoundFault fault;

    friend bool operator==(const BoundProblem&, const BoundProblem&) = default;
};

// The German sentence that tells the user which field is wrong and why.
// The separator is the one the user types, for the largest allowed value.
[[nodiscard]] std::u16string messageFor(const BoundProblem& problem, char16_t separator);

}  // namespace tippomat
