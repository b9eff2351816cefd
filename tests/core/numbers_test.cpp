#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace tippomat {
namespace {

struct NumberCase {
    std::u16string text;
    char16_t separator;
    std::optional<double> value;
};

TEST(Numbers, GrammarAcceptsSignDigitsAndSeparatorOnly) {
    const NumberCase cases[] = {
        {u"1", u'.', 1.0},
        {u"2", u'.', 2.0},
        {u"02", u'.', 2.0},
        {u"1,5", u',', 1.5},
        {u"1,", u',', 1.0},
        {u",5", u',', 0.5},
        {u"-1", u'.', -1.0},
        {u"+3", u'.', 3.0},
        {u"-,5", u',', -0.5},
        {u"0.0625", u'.', 0.0625},
        {u"", u'.', std::nullopt},
        {u"-", u'.', std::nullopt},
        {u"+", u'.', std::nullopt},
        {u",", u',', std::nullopt},
        {u"-,", u',', std::nullopt},
        {u"1.5", u',', std::nullopt},
        {u"1,5", u'.', std::nullopt},
        {u"1e5", u'.', std::nullopt},
        {u" 1", u'.', std::nullopt},
        {u"1 ", u'.', std::nullopt},
        {u"1,2,3", u',', std::nullopt},
        {u"--1", u'.', std::nullopt},
        {u"\x0661", u'.', std::nullopt},  // Arabic-Indic one
        {std::u16string(u"1\0"
                        u"2",
                        3),
         u'.', std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string shown(c.text.begin(), c.text.end());
        EXPECT_EQ(toNumber(c.text, c.separator), c.value) << shown;
        EXPECT_EQ(isNumeric(c.text, c.separator), c.value.has_value()) << shown;
    }
}

TEST(Numbers, BeyondTheDoubleRangeIsNoNumberButTinyIsZero) {
    EXPECT_FALSE(isNumeric(std::u16string(309, u'9'), u'.'));  // > DBL_MAX
    EXPECT_TRUE(isNumeric(std::u16string(308, u'9'), u'.'));
    EXPECT_FALSE(isNumeric(u"-" + std::u16string(400, u'1'), u'.'));
    EXPECT_TRUE(isNumeric(std::u16string(5000, u'0') + u"7", u'.'));  // leading zeros
    EXPECT_EQ(toNumber(u"0." + std::u16string(400, u'0') + u"1", u'.'), 0.0);
    EXPECT_EQ(toNumber(u"-0." + std::u16string(100000, u'0'), u'.'), -0.0);
}

TEST(Numbers, LongFractionsRoundCorrectly) {
    // Exactly halfway between 1 and the next double: a half goes to the even
    // neighbour, anything above it, however far behind, rounds up.
    const std::u16string half = u"1.00000000000000011102230246251565404236316680908203125";
    const std::u16string zeros(5000, u'0');
    EXPECT_EQ(toNumber(half + zeros, u'.'), 1.0);
    EXPECT_EQ(toNumber(half + zeros + u"1", u'.'), std::nextafter(1.0, 2.0));
    EXPECT_EQ(toNumber(u"0." + std::u16string(300, u'0') + half.substr(2) + zeros + u"1", u'.'),
              std::strtod(("0." + std::string(300, '0') +
                           "00000000000000011102230246251565404236316680908203125" +
                           std::string(5000, '0') + "1")
                              .c_str(),
                          nullptr));
    EXPECT_EQ(toNumber(u"0," + std::u16string(1'000'000, u'3'), u','), 1.0 / 3.0);
}

TEST(Numbers, LongestNumericPrefixIsTheLargestNumericLeadingPart) {
    const std::u16string texts[] = {
        u"12x",
        u"1x2",
        u"x12",
        u"1a2b",
        u"-",
        u"-x",
        u"1,",
        u"1,5,",
        u",x",
        u",5x",
        u"+-1",
        u"",
        u"123",
        std::u16string(400, u'9') + u"x",
        u"1" + std::u16string(308, u'0') + u",5x",
        u"17976931348623157" + std::u16string(292, u'0') + u",9",  // DBL_MAX, fraction kept
        u"17976931348623159" + std::u16string(292, u'0') + u",1",  // rounds to infinity
    };
    for (const auto& text : texts) {
        std::size_t naive = 0;
        for (std::size_t n = 0; n <= text.size(); ++n) {
            if (isNumeric(text.substr(0, n), u',')) naive = n;
        }
        EXPECT_EQ(longestNumericPrefix(text, u','), naive) << std::string(text.begin(), text.end());
    }
}

TEST(Numbers, RoundingGoesHalfToEvenAndStaysIn32Bits) {
    EXPECT_EQ(roundToInt32(2.5), 2);
    EXPECT_EQ(roundToInt32(3.5), 4);
    EXPECT_EQ(roundToInt32(-2.5), -2);
    EXPECT_EQ(roundToInt32(62.5), 62);
    EXPECT_EQ(roundToInt32(187.5), 188);
    EXPECT_EQ(roundToInt32(2.4999), 2);
    EXPECT_EQ(roundToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(roundToInt32(2147483647.5), std::nullopt);
    EXPECT_EQ(roundToInt32(-2147483648.5), -2147483648);  // even neighbour is in range
    EXPECT_EQ(roundToInt32(-2147483649.0), std::nullopt);
    EXPECT_EQ(roundToInt32(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(roundToInt32(std::nan("")), std::nullopt);
}

TEST(Numbers, ProductsAndCase) {
    EXPECT_EQ(secondsToMilliseconds(2.5), 2500.0);
    EXPECT_EQ(secondsToMilliseconds(1e306), std::nullopt);
    EXPECT_EQ(asciiUpper(u'a'), u'A');
    EXPECT_EQ(asciiUpper(u'Z'), u'Z');
    EXPECT_EQ(asciiUpper(u'7'), u'7');
    EXPECT_EQ(asciiUpper(u'\u00e4'), u'\u00e4');
}

}  // namespace
}  // namespace tippomat
