#include "runtime/time_of_day_random.h"

#include <gtest/gtest.h>

#include <set>

#include "schedule/zufallszahl.h"

namespace tippomat {
namespace {

TEST(TimeOfDayRandom, ValuesInRangeAndBackToBackDrawsUnrelated) {
    TimeOfDayRandom random;
    std::set<float> seen;
    int low = 0;
    for (int i = 0; i < 20000; ++i) {
        random.reseed();  // as before every wait, many within one microsecond
        const float v = random.next();
        ASSERT_GE(v, 0.0F);
        ASSERT_LT(v, 1.0F);
        seen.insert(v);
        low += v < 0.5F ? 1 : 0;
    }
    EXPECT_GT(seen.size(), 19900U);  // about 12 collisions expected in 2^24 values
    EXPECT_NEAR(low, 10000, 400);
}

TEST(TimeOfDayRandom, DrawsCoverTheWholeRange) {
    TimeOfDayRandom random;
    std::set<double> waits;
    for (int i = 0; i < 20000; ++i) waits.insert(Zufallszahl(2000.0, 1000, random));
    EXPECT_EQ(waits.size(), 999U);  // 1001..1999, r = 0 practically never
    EXPECT_EQ(*waits.begin(), 1001.0);
    EXPECT_EQ(*waits.rbegin(), 1999.0);
}

}  // namespace
}  // namespace tippomat
