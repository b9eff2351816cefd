// The send cycle on a virtual clock: when keys go out and what the timer
// holds between ticks.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/sim_runtime.h"
#include "window/texts.h"

namespace tippomat {
namespace {

using sim::SentKey;
using sim::SimWindow;

struct TickSeen {
    std::int64_t at;
    std::int32_t interval;  // after the tick
    std::int32_t period;    // after the tick
    std::size_t keysSent;   // so far

    bool operator==(const TickSeen&) const = default;
};

// Starts a fixed wait of `seconds` with the key a and records every tick up
// to and including the first key.
std::vector<TickSeen> firstWaitOf(int seconds) {
    const std::string digits = std::to_string(seconds);
    const std::u16string text(digits.begin(), digits.end());
    SimWindow w;
    w.chooseKey(u'a');
    w.text1.setText(text);
    w.text2.setText(text);
    w.clickCommand2();
    EXPECT_TRUE(w.keys.sent.empty());  // a start types nothing
    std::vector<TickSeen> seen;
    while (w.keys.sent.empty()) {
        const auto due = w.timer1.due();
        if (!due) {
            ADD_FAILURE() << "the timer stopped ticking";
            break;
        }
        w.advance(*due - w.now);
        seen.push_back({w.now, w.form.remaining(), w.timer1.period(), w.keys.sent.size()});
    }
    return seen;
}

TEST(TickTimeline, WorkedTimelines) {
    using V = std::vector<TickSeen>;
    EXPECT_EQ(firstWaitOf(4), (V{{4000, 4000, 4000, 1}}));
    EXPECT_EQ(firstWaitOf(10), (V{{10000, 10000, 10000, 1}}));
    EXPECT_EQ(firstWaitOf(15), (V{{10000, 5000, 5000, 0}, {15000, 15000, 10000, 1}}));
    EXPECT_EQ(firstWaitOf(20), (V{{10000, 10000, 10000, 0}, {20000, 20000, 10000, 1}}));
    EXPECT_EQ(firstWaitOf(25),
              (V{{10000, 15000, 10000, 0}, {20000, 5000, 5000, 0}, {25000, 25000, 10000, 1}}));
}

TEST(TickTimeline, KeysGoOutEveryWaitAndTheNewKeyFromTheNextSend) {
    SimWindow w;
    w.chooseKey(u'a');
    w.text1.setText(u"3");
    w.text2.setText(u"3");
    w.clickCommand2();
    w.advance(7000);
    w.chooseKey(u'B');  // during a wait
    w.advance(2000);
    EXPECT_EQ(w.keys.sent, (std::vector<SentKey>{{3000, u"a"}, {6000, u"a"}, {9000, u"B"}}));
    EXPECT_EQ(w.command2.caption(), texts::kStopp);
}

TEST(TickTimeline, AnEditAppliesFromTheNextWait) {
    SimWindow w;
    w.chooseKey(u'7');
    w.text1.setText(u"25");
    w.text2.setText(u"25");
    w.clickCommand2();
    w.advance(12000);
    w.text1.setText(u"2");  // during the long wait: random path 2..25 s from now on
    w.text2.setText(u"2");
    w.advance(13000);
    ASSERT_EQ(w.keys.sent.size(), 1U);
    EXPECT_EQ(w.keys.sent[0].at, 25000);
    w.advance(2000);
    EXPECT_EQ(w.keys.sent.size(), 2U);
    EXPECT_EQ(w.keys.sent[1].at, 27000);
}

TEST(TickTimeline, RandomWaitsFollowTheDrawnValues) {
    SimWindow w;
    w.chooseKey(u'x');
    w.random.values = {0.0F, 0.5F, 0.25F};  // with "1" and "2": 2000, 1500, 1750
    w.clickCommand2();
    w.advance(6000);
    ASSERT_EQ(w.keys.sent.size(), 3U);
    EXPECT_EQ(w.keys.sent[0].at, 2000);
    EXPECT_EQ(w.keys.sent[1].at, 3500);
    EXPECT_EQ(w.keys.sent[2].at, 5250);
}

TEST(TickTimeline, StopDropsTheRestOfTheWaitAndNoKeyFollows) {
    SimWindow w;
    w.chooseKey(u'q');
    w.text1.setText(u"25");
    w.text2.setText(u"25");
    w.clickCommand2();
    w.advance(15000);
    w.clickCommand2();
    EXPECT_EQ(w.command2.caption(), texts::kStart);
    EXPECT_FALSE(w.timer1.enabled());
    w.advance(100000);
    EXPECT_TRUE(w.keys.sent.empty());
    w.clickCommand2();  // a fresh wait, not the 10 s that were left
    w.advance(24999);
    EXPECT_TRUE(w.keys.sent.empty());
    w.advance(1);
    EXPECT_EQ(w.keys.sent, (std::vector<SentKey>{{140000, u"q"}}));
}

TEST(TickTimeline, ZeroBoundsStillTypeEveryMillisecond) {
    SimWindow w;
    w.chooseKey(u'z');
    w.text1.setText(u"0");
    w.text2.setText(u"0");
    w.clickCommand2();
    EXPECT_EQ(w.timer1.period(), 1);
    w.advance(5);
    EXPECT_EQ(w.keys.sent.size(), 5U);
}

}  // namespace
}  // namespace tippomat
