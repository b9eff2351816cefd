/*
 * Checks how two bound texts and one scripted random value become a wait, or a named problem with
 * a bound. drawWith feeds a single value r to drawWait and expects an ArmedWait. Equal bounds take
 * a fixed path that draws nothing. Unequal bounds draw a wait between them from r. Each ArmedWait
 * holds a first value capped at 10000 and the whole length in milliseconds, for example 25 s
 * giving {10000, 25000}.
 */
#include "schedule/wait_draw.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <variant>

#include "schedule/zufallszahl.h"
#include "support/sim_runtime.h"

namespace tippomat {
namespace {

using sim::ScriptedRandom;

// Fails the test, and still returns, when drawWait gives a problem instead of a wait.
ArmedWait drawWith(std::u16string_view first, std::u16string_view second, float r,
                   char16_t separator = u'.') {
    ScriptedRandom random;
    random.values = {r};
    const auto drawn = drawWait(first, second, separator, random);
    EXPECT_TRUE(std::holds_alternative<ArmedWait>(drawn));
    return std::get<ArmedWait>(drawn);
}

// The largest float below 1, the top of r's range.
constexpr float kJustBelowOne = 1.0F - std::numeric_limits<float>::epsilon() / 2;

TEST(WaitDraw, TableOfDraws) {
    struct Case {
        std::u16string first, second;
        float r;
        ArmedWait expected;
    };
    // With "1" and "2", r = 0 gives the second bound, 2000, r = 0.5 gives 1500, and r just below 1
    // stops one millisecond above the first bound at 1001.
    const Case cases[] = {
        {u"5", u"5", 0.3F, {5000, 5000}},      // fixed
        {u"10", u"10", 0.3F, {10000, 10000}},  // fixed, one stretch
        {u"25", u"25", 0.3F, {10000, 25000}},  // fixed, stretches
        {u"02", u"2", 0.0F, {2000, 2000}},     // random path, a == b
        {u"02", u"2", kJustBelowOne, {2000, 2000}},
        {u"1", u"2", 0.0F, {2000, 2000}},  // b only when r is 0
        {u"1", u"2", 0.5F, {1500, 1500}},
        {u"1", u"2", kJustBelowOne, {1001, 1001}},  // a never
        {u"10", u"9", 0.0F, {9000, 9000}},
        {u"10", u"9", kJustBelowOne, {10000, 10000}},
        {u"1", u"2.0005", 0.0F, {2000, 2000}},  // floor(b) with a fraction
        {u"30", u"5", 0.5F, {10000, 17500}},    // a random long wait
        {u"0.0625", u"0.0625", 0.5F, {62, 62}},
        {u"9.9996", u"9.9996", 0.5F, {10000, 10000}},
        {u"2,5", u"2,5", 0.5F, {2500, 2500}},
    };
    for (const auto& c : cases) {
        // A comma in the first text selects the comma as separator, so "2,5" reads as 2.5 s.
        const char16_t separator = c.first.find(u',') != std::u16string::npos ? u',' : u'.';
        EXPECT_EQ(drawWith(c.first, c.second, c.r, separator), c.expected)
            << std::string(c.first.begin(), c.first.end()) << " / "
            << std::string(c.second.begin(), c.second.end()) << " r=" << c.r;
    }
}

TEST(WaitDraw, FractionalSecondBoundMakesTheLargestWaitHalfAsLikely) {
    // a = 1000, b = 2000.5: waits 1001..2000, 2000 about half as often.
    std::map<int, int> counts;
    // Evenly spaced r values from 0 up to just below 1 stand in for a uniform draw.
    for (int i = 0; i < 400000; ++i) {
        const float r = static_cast<float>(i) / 400000.0F;
        ++counts[drawWith(u"1", u"2.0005", r).length];
    }
    EXPECT_EQ(counts.begin()->first, 1001);
    EXPECT_EQ(counts.rbegin()->first, 2000);
    // Doubling the count for 2000 should match a typical count such as 1500's, within 5 %.
    EXPECT_NEAR(counts[2000] * 2.0 / counts[1500], 1.0, 0.05);
}

TEST(WaitDraw, ZufallszahlReseedsBeforeEveryDraw) {
    ScriptedRandom random;
    random.values = {0.25F, 0.75F};
    EXPECT_EQ(Zufallszahl(0.0, 99.0, random), 25.0);
    EXPECT_EQ(Zufallszahl(0.0, 99.0, random), 75.0);
    // Each Zufallszahl call reseeds once.
    EXPECT_EQ(random.reseeds, 2);
    // The fixed path draws nothing.
    (void)drawWait(u"3", u"3", u'.', random);
    EXPECT_EQ(random.reseeds, 2);
}

TEST(WaitDraw, EveryWaitIsAtLeastOneMillisecond) {
    // Even zero bounds, or bounds under half a millisecond, arm at least 1 ms.
    EXPECT_EQ(drawWith(u"0", u"0", 0.5F), (ArmedWait{1, 1}));
    EXPECT_EQ(drawWith(u"0", u"0.0004", 0.0F), (ArmedWait{1, 1}));
    EXPECT_EQ(drawWith(u"0.0004", u"0", 0.9F), (ArmedWait{1, 1}));
}

TEST(WaitDraw, UnusableBoundsNameTheFieldAndTheReason) {
    using enum BoundField;
    using enum BoundFault;
    struct Case {
        std::u16string first, second;
        BoundProblem problem;
    };
    const Case cases[] = {
        {u"", u"2", {First, NotANumber}},
        {u"1", u"", {Second, NotANumber}},
        {u"", u"", {First, NotANumber}},
        {u"-1", u"2", {First, Negative}},
        {u"1", u"-0.5", {Second, Negative}},
        {u"2147483.648", u"1", {First, TooLarge}},
        {u"1", u"99999999999", {Second, TooLarge}},
        {u"1e400", u"1", {First, NotANumber}},
        {std::u16string(307, u'9'), u"1", {First, TooLarge}},  // product not finite
        {std::u16string(300, u'9'), u"1", {First, TooLarge}},  // beyond 32 bits
    };
    for (const auto& c : cases) {
        ScriptedRandom random;
        const auto drawn = drawWait(c.first, c.second, u'.', random);
        ASSERT_TRUE(std::holds_alternative<BoundProblem>(drawn));
        EXPECT_EQ(std::get<BoundProblem>(drawn), c.problem);
    }
    // 2147483.647 s is the largest bound accepted, the 32-bit maximum in milliseconds.
    EXPECT_EQ(drawWith(u"2147483.647", u"2147483.647", 0.5F), (ArmedWait{10000, 2147483647}));
    EXPECT_EQ(drawWith(u"-0", u"1", 0.5F).length, 500);  // minus zero is not negative
}

}  // namespace
}  // namespace tippomat
