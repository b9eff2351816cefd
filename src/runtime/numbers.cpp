#include "runtime/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tippomat {
namespace {

// The longest leading part of a text that matches the grammar, and where its
// pieces lie. Positions are offsets into the scanned text.
struct Match {
    std::size_t end = 0;  // 0: no leading part matches
    bool negative = false;
    std::size_t intBegin = 0;          // integer digits [intBegin, intEnd)
    std::size_t firstSignificant = 0;  // first non-zero integer digit, or intEnd
    std::size_t intEnd = 0;
    std::size_t fracBegin = 0;  // fraction digits [fracBegin, end), when hasFraction
    bool hasSeparator = false;
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

Match scan(std::u16string_view text, char16_t separator) {
    Match m;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        m.negative = text[i] == u'-';
        ++i;
    }
    m.intBegin = i;
    m.firstSignificant = std::u16string_view::npos;
    while (i < text.size() && isDigit(text[i])) {
        if (text[i] != u'0' && m.firstSignificant == std::u16string_view::npos) {
            m.firstSignificant = i;
        }
        ++i;
    }
    m.intEnd = i;
    if (m.firstSignificant == std::u16string_view::npos) {
        m.firstSignificant = m.intEnd;
    }
    const bool hasIntDigits = m.intEnd > m.intBegin;
    if (hasIntDigits) {
        m.end = i;
    }
    if (i < text.size() && text[i] == separator) {
        std::size_t j = i + 1;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
        }
        if (hasIntDigits || j > i + 1) {
            m.hasSeparator = true;
            m.fracBegin = i + 1;
            m.end = j;
        }
    }
    return m;
}

// Decimal digits a double can hold in its integer part: DBL_MAX has 309.
constexpr std::size_t kMaxIntegerDigits = std::numeric_limits<double>::max_exponent10 + 1;

// Significant digits that decide the nearest double in every case: a halfway
// point between two doubles has at most 767 of them.
constexpr std::size_t kExactDigits = 800;

// A fraction with more zeros than this after the separator is below half the
// smallest double, and so zero.
constexpr std::size_t kZerosBelowSmallest = 400;

// Converts text[0, end) where the grammar matched at least that far.
std::optional<double> convert(std::u16string_view text, const Match& m, std::size_t end) {
    const std::size_t intEnd = std::min(m.intEnd, end);
    const std::size_t firstSignificant = std::min(m.firstSignificant, intEnd);
    const std::size_t significantDigits = intEnd - firstSignificant;
    if (significantDigits > kMaxIntegerDigits) {
        return std::nullopt;
    }
    std::string ascii;
    ascii.reserve(std::min(end - firstSignificant, kExactDigits + kZerosBelowSmallest) + 4);
    if (m.negative) {
        ascii.push_back('-');
    }
    if (significantDigits == 0) {
        ascii.push_back('0');
    }
    for (std::size_t i = firstSignificant; i < intEnd; ++i) {
        ascii.push_back(static_cast<char>(text[i]));
    }
    if (m.hasSeparator && end > m.fracBegin) {
        ascii.push_back('.');
        std::size_t i = m.fracBegin;
        if (significantDigits == 0) {
            const std::size_t zeros = text.substr(i, end - i).find_first_not_of(u'0');
            if (zeros == std::u16string_view::npos || zeros > kZerosBelowSmallest) {
                return m.negative ? -0.0 : 0.0;  // zero, or too small for a double
            }
            ascii.append(zeros, '0');
            i += zeros;
        }
        const std::size_t kept = std::min(end - i, kExactDigits - significantDigits);
        for (const std::size_t last = i + kept; i < last; ++i) {
            ascii.push_back(static_cast<char>(text[i]));
        }
        // Digits beyond those only tell on which side of a halfway point
        // between two doubles the value lies; one non-zero digit says as much.
        if (text.substr(i, end - i).find_first_not_of(u'0') != std::u16string_view::npos) {
            ascii.push_back('1');
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc::result_out_of_range) {
        if (significantDigits > 0) {
            return std::nullopt;  // beyond the double range
        }
        return m.negative ? -0.0 : 0.0;  // too small for a double
    }
    if (ec != std::errc{} || ptr != ascii.data() + ascii.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<double> toNumber(std::u16string_view text, char16_t separator) {
    const Match m = scan(text, separator);
    if (m.end == 0 || m.end != text.size()) {
        return std::nullopt;
    }
    return convert(text, m, m.end);
}

bool isNumeric(std::u16string_view text, char16_t separator) {
    return toNumber(text, separator).has_value();
}

std::size_t longestNumericPrefix(std::u16string_view text, char16_t separator) {
    const Match m = scan(text, separator);
    if (m.end == 0) {
        return 0;
    }
    // Every leading part of the match that holds a digit matches the grammar,
    // and its magnitude never shrinks as it grows; only an overflow can make
    // it fail. Fewer integer digits than the largest double has never
    // overflow. Nor does a fraction: the largest double is a whole number and
    // so is the first value that rounds to infinity, so when the integer part
    // stays below it, the integer part plus any fraction does too.
    if (m.intEnd - m.firstSignificant < kMaxIntegerDigits || convert(text, m, m.intEnd)) {
        return m.end;
    }
    std::size_t good = std::min(m.firstSignificant + kMaxIntegerDigits - 1, m.intEnd);
    std::size_t bad = m.intEnd;
    // Binary search within the integer digits, between a known good and a
    // known bad end; a probe with more digits than the largest double fails
    // without converting.
    while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        if (convert(text, m, mid)) {
            good = mid;
        } else {
            bad = mid;
        }
    }
    return good;
}

std::optional<std::int32_t> roundToInt32(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double below = std::floor(value);
    const double rest = value - below;
    double rounded = below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        rounded = below + 1.0;
    }
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

std::optional<double> secondsToMilliseconds(double seconds) {
    const double product = seconds * 1000.0;
    if (!std::isfinite(product)) {
        return std::nullopt;
    }
    return product;
}

char16_t asciiUpper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace tippomat
