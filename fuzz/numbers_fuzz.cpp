// libFuzzer target over the number grammar and the trimming rule of the bound
// fields.
//
// Input format (see fuzz/README.md):
//   byte 0       the decimal separator: odd selects ',', even selects '.'
//   then units   a byte below 0x80 is that one UTF-16 unit (ASCII, NUL included);
//                a byte from 0x80 up takes the next two bytes as one unit,
//                little-endian (so every unit, surrogates included, can occur).
// ASCII costs one byte a unit, so long digit runs fit in -max_len.
//
// Properties checked on every input:
//   1. isNumeric(t) == toNumber(t).has_value().
//   2. toNumber accepts exactly the texts of an independent matcher (a state
//      table for the grammar, glibc's strtod for the range), and its value is
//      the one strtod gives, bit for bit. Checked on the whole text, on every
//      leading part of texts up to kEveryPrefixLimit units, and on the leading
//      parts around the trimmed length of longer ones.
//   3. longestNumericPrefix(t) equals what the naive rule leaves: units taken
//      off the end one at a time, the whole remaining text tested each time,
//      until it is empty or numeric (texts up to kNaiveLimit units).
//   4. trimmedBoundText(t) is that leading part of t, it is empty or numeric,
//      and trimming it again changes nothing.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/numbers.h"
#include "window/bound_trimming.h"

namespace {

using tippomat::isNumeric;
using tippomat::longestNumericPrefix;
using tippomat::toNumber;
using tippomat::trimmedBoundText;

// Texts up to this many units are trimmed by the naive rule for comparison.
constexpr std::size_t kNaiveLimit = 4096;
// Texts up to this many units have every leading part checked against the
// reference matcher.
constexpr std::size_t kEveryPrefixLimit = 256;

struct Input {
    char16_t separator = u'.';
    std::u16string text;
};

Input decode(const std::uint8_t* data, std::size_t size) {
    Input in;
    if (size == 0) {
        return in;
    }
    in.separator = (data[0] & 1U) != 0 ? u',' : u'.';
    in.text.reserve(size);
    std::size_t i = 1;
    while (i < size) {
        const std::uint8_t b = data[i];
        if (b < 0x80) {
            in.text.push_back(static_cast<char16_t>(b));
            i += 1;
        } else if (i + 2 < size) {
            in.text.push_back(static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8)));
            i += 3;
        } else {
            break;  // an escape cut short at the end
        }
    }
    return in;
}

// The text shown in a failure report: ASCII as is, everything else as \uXXXX;
// long texts are shortened in the middle.
std::string shown(std::u16string_view text) {
    std::string out;
    const auto put = [&out](char16_t c) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    };
    if (text.size() <= 200) {
        for (const char16_t c : text) put(c);
    } else {
        for (const char16_t c : text.substr(0, 100)) put(c);
        out += "...(" + std::to_string(text.size() - 200) + " units)...";
        for (const char16_t c : text.substr(text.size() - 100)) put(c);
    }
    return out;
}

[[noreturn]] void fail(const Input& in, std::u16string_view text, const char* what,
                       const std::string& detail) {
    std::fprintf(stderr,
                 "\n*** PROPERTY VIOLATED: %s\n    separator '%c', input text of %zu units\n"
                 "    text under test (%zu units): \"%s\"\n    %s\n",
                 what, static_cast<char>(in.separator), in.text.size(), text.size(),
                 shown(text).c_str(), detail.c_str());
    std::abort();
}

std::string printed(const std::optional<double>& v) {
    if (!v) return "no number";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", *v);
    return buf;
}

// The grammar as a state table, written apart from the core's scanner:
//   number := sign? ( digits+ ( separator digits* )? | separator digits+ )
enum class State { Start, Signed, Int, IntSep, LoneSep, Frac, Dead };

bool accepting(State s) { return s == State::Int || s == State::IntSep || s == State::Frac; }

State step(State s, char16_t c, char16_t separator) {
    const bool digit = c >= u'0' && c <= u'9';
    const bool sign = c == u'+' || c == u'-';
    const bool sep = c == separator;
    switch (s) {
        case State::Start:
            return sign ? State::Signed : digit ? State::Int : sep ? State::LoneSep : State::Dead;
        case State::Signed:
            return digit ? State::Int : sep ? State::LoneSep : State::Dead;
        case State::Int:
            return digit ? State::Int : sep ? State::IntSep : State::Dead;
        case State::IntSep:
        case State::LoneSep:
        case State::Frac:
            return digit ? State::Frac : State::Dead;
        case State::Dead:
            return State::Dead;
    }
    return State::Dead;
}

// The value of a text the table accepts, by glibc's strtod in the C locale;
// nothing beyond the double range.
std::optional<double> referenceValue(std::u16string_view text, char16_t separator) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text) {
        ascii.push_back(c == separator ? '.' : static_cast<char>(c));
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(ascii.c_str(), &end);
    if (end != ascii.c_str() + ascii.size()) {
        return std::nullopt;  // cannot happen for texts the table accepts
    }
    if (std::isinf(v)) {
        return std::nullopt;  // beyond the double range
    }
    return v;  // underflow gives zero or a subnormal, which is a number
}

std::optional<double> reference(std::u16string_view text, char16_t separator) {
    State s = State::Start;
    for (const char16_t c : text) {
        s = step(s, c, separator);
        if (s == State::Dead) return std::nullopt;
    }
    if (!accepting(s)) return std::nullopt;
    return referenceValue(text, separator);
}

bool sameDouble(double a, double b) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

void checkNumber(const Input& in, std::u16string_view text) {
    const std::optional<double> value = toNumber(text, in.separator);
    const bool numeric = isNumeric(text, in.separator);
    if (numeric != value.has_value()) {
        fail(in, text, "isNumeric disagrees with toNumber",
             "isNumeric " + std::string(numeric ? "true" : "false") + ", toNumber " +
                 printed(value));
    }
    const std::optional<double> expected = reference(text, in.separator);
    if (value.has_value() != expected.has_value() || (value && !sameDouble(*value, *expected))) {
        fail(in, text, "toNumber disagrees with the reference matcher",
             "toNumber " + printed(value) + ", reference " + printed(expected));
    }
}

void checkTrimming(const Input& in) {
    const std::u16string_view text = in.text;
    const std::size_t n = longestNumericPrefix(text, in.separator);
    if (n > text.size()) {
        fail(in, text, "longestNumericPrefix beyond the end", "returned " + std::to_string(n));
    }

    const std::u16string_view trimmed = trimmedBoundText(text, in.separator);
    if (trimmed.data() != text.data() && !trimmed.empty()) {
        fail(in, text, "trimmedBoundText is not a leading part", "");
    }
    if (trimmed.size() != n) {
        fail(in, text, "trimmedBoundText disagrees with longestNumericPrefix",
             "trimmed " + std::to_string(trimmed.size()) + " units, prefix " + std::to_string(n));
    }
    if (!trimmed.empty() && !isNumeric(trimmed, in.separator)) {
        fail(in, trimmed, "trimmed text is neither empty nor numeric", "");
    }
    if (trimmedBoundText(trimmed, in.separator).size() != trimmed.size()) {
        fail(in, trimmed, "trimming is not idempotent", "");
    }

    // The rule as the field runs it, literally: take units off the end until
    // the text is empty or numeric.
    if (text.size() <= kNaiveLimit) {
        std::size_t naive = text.size();
        while (naive > 0 && !isNumeric(text.substr(0, naive), in.separator)) {
            --naive;
        }
        if (naive != n) {
            fail(in, text, "longestNumericPrefix is not the longest numeric leading part",
                 "returned " + std::to_string(n) + ", naive rule " + std::to_string(naive));
        }
    } else {
        for (std::size_t len = n + 1; len <= text.size() && len <= n + 64; ++len) {
            if (isNumeric(text.substr(0, len), in.separator)) {
                fail(in, text, "a longer leading part is numeric",
                     "returned " + std::to_string(n) + ", numeric at " + std::to_string(len));
            }
        }
    }

    // The conversion against the reference: on the whole text, and on every
    // leading part of short texts; of long ones (strtod makes this quadratic
    // and slow) on the parts around the trimmed length.
    if (text.size() <= kEveryPrefixLimit) {
        for (std::size_t len = 0; len <= text.size(); ++len) {
            checkNumber(in, text.substr(0, len));
        }
    } else {
        for (const std::size_t len : {n, n + 1, text.size() - 1, text.size()}) {
            if (len <= text.size()) checkNumber(in, text.substr(0, len));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = decode(data, size);
    checkTrimming(in);
    return 0;
}
