#include "schedule/wait_draw.h"

#include <algorithm>
#include <optional>

#include "runtime/numbers.h"
#include "schedule/zufallszahl.h"

namespace tippomat {
namespace {

struct Bound {
    double seconds;
    double milliseconds;
    std::int32_t wholeMilliseconds;
};

std::variant<Bound, BoundProblem> readBound(std::u16string_view text, char16_t separator,
                                            BoundField field) {
    const std::optional<double> seconds = toNumber(text, separator);
    if (!seconds) {
        return BoundProblem{field, BoundFault::NotANumber};
    }
    if (*seconds < 0.0) {
        return BoundProblem{field, BoundFault::Negative};
    }
    const std::optional<double> milliseconds = secondsToMilliseconds(*seconds);
    const std::optional<std::int32_t> whole =
        milliseconds ? roundToInt32(*milliseconds) : std::nullopt;
    if (!whole) {
        return BoundProblem{field, BoundFault::TooLarge};
    }
    return Bound{*seconds, *milliseconds, *whole};
}

}  // namespace

std::variant<ArmedWait, BoundProblem> drawWait(std::u16string_view first,
                                               std::u16string_view second, char16_t separator,
                                               RandomSource& random) {
    const auto firstBound = readBound(first, separator, BoundField::First);
    if (const auto* problem = std::get_if<BoundProblem>(&firstBound)) {
        return *problem;
    }
    const auto secondBound = readBound(second, separator, BoundField::Second);
    if (const auto* problem = std::get_if<BoundProblem>(&secondBound)) {
        return *problem;
    }
    const std::int32_t a = std::get<Bound>(firstBound).wholeMilliseconds;
    const Bound& b = std::get<Bound>(secondBound);

    if (first == second) {
        // Fixed wait: the second bound, made whole.
        const std::int32_t wait = std::max(b.wholeMilliseconds, 1);
        return ArmedWait{b.seconds < 10.0 ? wait : kStretch, wait};
    }
    // Both bounds lie within the 32-bit range, so the drawn value does too.
    const double drawn = Zufallszahl(b.milliseconds, a, random);
    const std::int32_t wait = std::max(roundToInt32(drawn).value_or(a), 1);
    return ArmedWait{std::min(wait, kStretch), wait};
}

}  // namespace tippomat
