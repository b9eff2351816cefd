// Each key is held down for a moment after it is pressed: long enough for a
// program that samples the keys once a frame to see it, up well before the
// next press, and up at once whenever the cycle ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "schedule/key_hold.h"
#include "support/sim_runtime.h"
#include "window/texts.h"

namespace tippomat {
namespace {

using sim::SimWindow;

// Key a, fixed waits of `seconds`, started; nothing typed yet.
std::unique_ptr<SimWindow> started(const std::u16string& seconds) {
    auto w = std::make_unique<SimWindow>();
    w->chooseKey(u'a');
    w->text1.setText(seconds);
    w->text2.setText(seconds);
    w->clickCommand2();
    return w;
}

TEST(KeyHold, TheHoldIsFortyMillisecondsOrHalfAShorterWait) {
    struct Case {
        std::int32_t waitMs, holdMs;
    };
    for (const Case c :
         {Case{100000, 40}, Case{1000, 40}, Case{100, 40}, Case{80, 40}, Case{79, 39}, Case{50, 25},
          Case{3, 1}, Case{2, 1}, Case{1, 0}, Case{0, 0}}) {
        EXPECT_EQ(keyHold(c.waitMs), c.holdMs) << c.waitMs;
    }
}

// A user's auto-repeat delay shorter than the hold (xset r rate 25) would
// type each key twice: the hold stays under half of it.
TEST(KeyHold, AShortRepeatDelayShortensTheHoldAsReadAtStart) {
    struct Case {
        std::int32_t repeatDelayMs, holdMs;
    };
    for (const Case c :
         {Case{0, 40}, Case{660, 40}, Case{80, 40}, Case{50, 25}, Case{25, 12}, Case{1, 0}}) {
        SCOPED_TRACE(c.repeatDelayMs);
        auto w = std::make_unique<SimWindow>();
        w->keys.repeatDelay = c.repeatDelayMs;
        w->chooseKey(u'a');
        w->text1.setText(u"0.2");
        w->text2.setText(u"0.2");
        w->clickCommand2();
        // Changed while the cycle runs: read again at the next Start only.
        w->keys.repeatDelay = 0;
        w->advance(450);
        ASSERT_EQ(w->keys.sent.size(), 2U);
        EXPECT_EQ(w->keys.released, (std::vector<std::int64_t>{200 + c.holdMs, 400 + c.holdMs}));
    }
}

// Press to press is the wait; each release comes its hold after its press,
// before the next press; a 1 ms wait presses and releases once per wait.
TEST(KeyHold, PressesKeepTheWaitsAndEachKeyIsUpBeforeTheNext) {
    struct Case {
        std::u16string seconds;
        std::int64_t waitMs, holdMs;
    };
    for (const Case& c : {Case{u"12", 12000, 40}, Case{u"1", 1000, 40}, Case{u"0.1", 100, 40},
                          Case{u"0.05", 50, 25}, Case{u"0.002", 2, 1}, Case{u"0.001", 1, 0}}) {
        auto w = started(c.seconds);
        w->advance(c.waitMs * 20 + c.waitMs / 2);
        SCOPED_TRACE(c.waitMs);
        ASSERT_EQ(w->keys.sent.size(), 20U);
        ASSERT_EQ(w->keys.released.size(), 20U);
        for (std::size_t i = 0; i < 20; ++i) {
            const auto pressed = static_cast<std::int64_t>(i + 1) * c.waitMs;
            EXPECT_EQ(w->keys.sent[i].at, pressed);
            EXPECT_EQ(w->keys.released[i], pressed + c.holdMs);
        }
        EXPECT_EQ(w->keys.down, 0);
    }
}

// Whatever ends the cycle while the key is down lets it up at that moment,
// and nothing is pressed afterwards.
TEST(KeyHold, EveryEndOfTheCycleLetsTheKeyUpAtOnce) {
    const std::u16string why = u"Die Tasten kommen nicht an.";
    struct Case {
        const char* how;
        std::function<void(SimWindow&)> end;
        std::size_t messages;
    };
    const Case cases[] = {
        {"Stopp", [](SimWindow& w) { w.clickCommand2(); }, 0},
        {"F6", [](SimWindow& w) { w.pressF6(); }, 0},
        {"path lost", [&why](SimWindow& w) { w.loseKeys(why); }, 1},
        {"window closed", [](SimWindow& w) { w.close(); }, 0},
        {"session ended", [](SimWindow& w) { w.assembly.sessionEnding(); }, 0},
        {"suspended", [](SimWindow& w) { w.suspend(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto w = started(u"1");
        w->advance(1010);
        ASSERT_EQ(w->keys.down, 1);
        c.end(*w);
        EXPECT_EQ(w->keys.down, 0);
        EXPECT_EQ(w->keys.released, std::vector<std::int64_t>{1010});
        EXPECT_FALSE(w->timer1.enabled());
        w->advance(10000);
        EXPECT_EQ(w->keys.sent.size(), 1U);
        EXPECT_EQ(w->keys.released.size(), 1U);
        EXPECT_EQ(w->messages.told.size(), c.messages);
    }
}

// Suspended (Ctrl+Z): the cycle stops as with "Stopp", F6 goes back, and
// the release has left the program before it stops. Suspended again while
// stopped, nothing starts.
TEST(KeyHold, SuspendingStopsTheCycleTheReleaseSentFirst) {
    auto w = started(u"1");
    w->advance(1010);
    w->suspend();
    EXPECT_EQ(w->keys.flushed, std::vector<std::size_t>{1});
    EXPECT_EQ(w->command2.caption(), texts::kStart);
    EXPECT_FALSE(w->stopKey.held);
    w->suspend();
    w->advance(10000);
    EXPECT_EQ(w->command2.caption(), texts::kStart);
    EXPECT_EQ(w->keys.sent.size(), 1U);
    EXPECT_TRUE(w->messages.told.empty());
}

TEST(KeyHold, ABoundMadeUnusableStopsWithTheKeyUpAtItsPress) {
    auto w = started(u"1");
    w->text1.setText(u"");
    w->advance(1000);
    ASSERT_EQ(w->keys.sent.size(), 1U);
    EXPECT_EQ(w->keys.released, std::vector<std::int64_t>{1000});
    EXPECT_EQ(w->keys.down, 0);
    EXPECT_EQ(w->messages.told.size(), 1U);
}

TEST(KeyHold, AKeyChosenDuringTheHoldChangesOnlyTheNextPress) {
    auto w = started(u"1");
    w->advance(1010);
    w->chooseKey(u'b');
    w->advance(1000);
    ASSERT_EQ(w->keys.sent.size(), 2U);
    EXPECT_EQ(w->keys.sent[0].text, u"a");
    EXPECT_EQ(w->keys.sent[1].text, u"b");
    EXPECT_EQ(w->keys.released, (std::vector<std::int64_t>{1040}));
}

TEST(KeyHold, AReleaseThatFailsStopsTheCycleWithItsMessage) {
    const std::u16string why = u"Die Tasten kommen nicht an.";
    auto w = started(u"1");
    w->keys.releaseProblem = why;
    w->advance(5000);
    EXPECT_EQ(w->keys.sent.size(), 1U);
    EXPECT_EQ(w->messages.told, std::vector<std::u16string>{why});
    EXPECT_EQ(w->command2.caption(), texts::kStart);
    EXPECT_FALSE(w->timer1.enabled());
}

}  // namespace
}  // namespace tippomat
