#pragma once

namespace tippomat {

enum class BoundField { First, Second };

enum class BoundFault {
    NotANumber,  // empty, or no number at all
    Negative,
    TooLarge,  // the milliseconds leave the 32-bit range
};

// Why a bound cannot be used for a wait.
struct BoundProblem {
    BoundField field;
    BoundFault fault;

    friend bool operator==(const BoundProblem&, const BoundProblem&) = default;
};

}  // namespace tippomat
