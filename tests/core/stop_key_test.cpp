// F6 stops the cycle from any window: the key is taken from the desktop
// exactly while the cycle runs, given back at every stop, and a press acts
// as a click on Command2.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/sim_runtime.h"
#include "window/texts.h"

namespace tippomat {
namespace {

using sim::SimWindow;

// Key a, bounds 0.1 s: started, the first key typed.
std::unique_ptr<SimWindow> running() {
    auto w = std::make_unique<SimWindow>();
    w->chooseKey(u'a');
    w->text1.setText(u"0.1");
    w->text2.setText(u"0.1");
    w->clickCommand2();
    w->advance(100);
    return w;
}

void expectStoppedAndFree(SimWindow& w, const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(w.command2.caption(), texts::kStart);
    EXPECT_FALSE(w.timer1.enabled());
    EXPECT_FALSE(w.stopKey.held);
    EXPECT_EQ(w.stopKey.givenBack, 1);
    EXPECT_EQ(w.command2.toolTip(), u"");
    // F6 reaches the focused program again, and starts nothing here.
    const int others = w.stopKey.reachedOthers;
    const std::size_t sent = w.keys.sent.size();
    w.pressF6();
    w.advance(1000);
    EXPECT_EQ(w.stopKey.reachedOthers, others + 1);
    EXPECT_EQ(w.keys.sent.size(), sent);
    EXPECT_EQ(w.command2.caption(), texts::kStart);
}

// On a Wayland session the key is seen from X11 windows only, and the
// tooltip promises no more than that.
TEST(StopKey, TheTooltipSaysWhereTheKeyIsSeen) {
    for (const bool x11Only : {false, true}) {
        SimWindow w;
        w.stopKey.x11WindowsOnly = x11Only;
        w.chooseKey(u'a');
        w.clickCommand2();
        EXPECT_EQ(w.command2.toolTip(),
                  x11Only ? texts::kStopKeyToolTipX11Only : texts::kStopKeyToolTip);
    }
}

TEST(StopKey, HeldExactlyWhileTheCycleRunsWithTheTooltipSayingSo) {
    SimWindow w;
    w.chooseKey(u'a');
    EXPECT_EQ(w.stopKey.takes, 0);
    EXPECT_EQ(w.command2.toolTip(), u"");
    for (int run = 1; run <= 2; ++run) {
        w.clickCommand2();
        EXPECT_TRUE(w.stopKey.held);
        EXPECT_EQ(w.stopKey.takes, run);
        EXPECT_EQ(w.command2.toolTip(), texts::kStopKeyToolTip);
        w.clickCommand2();
        EXPECT_FALSE(w.stopKey.held);
        EXPECT_EQ(w.stopKey.givenBack, run);
        EXPECT_EQ(w.command2.toolTip(), u"");
    }
}

TEST(StopKey, EveryStopGivesTheKeyBack) {
    const struct {
        std::string how;
        std::function<void(SimWindow&)> stop;
    } stops[] = {
        {"click on Stopp", [](SimWindow& w) { w.clickCommand2(); }},
        {"F6", [](SimWindow& w) { w.pressF6(); }},
        {"a bound that cannot be used at the next draw",
         [](SimWindow& w) {
             w.text2.setText(u"9999999999");
             w.advance(100);
         }},
        {"a keystroke path that fails",
         [](SimWindow& w) {
             w.keys.typeProblem = u"Die Tasten kommen nicht an.";
             w.advance(100);
         }},
        {"a keystroke path that goes away between keys",
         [](SimWindow& w) { w.loseKeys(u"Der Weg für die Tasten ist fort."); }},
        {"the end of the desktop's session", [](SimWindow& w) { w.assembly.sessionEnding(); }},
    };
    for (const auto& s : stops) {
        auto w = running();
        ASSERT_TRUE(w->stopKey.held);
        s.stop(*w);
        expectStoppedAndFree(*w, s.how);
    }
}

TEST(StopKey, ClosingTheWindowWhileRunningGivesTheKeyBack) {
    // The rule goes with the window; here the key outlives it, to be looked at.
    std::int64_t now = 0;
    sim::SimTimer timer{now};
    sim::SimButton command2{texts::kStopp, true};
    sim::SimStopKey key;
    {
        StopKeyRule rule{timer, command2, key, [] {}};
        rule.setPeriod(100);
        rule.setEnabled(true);
        ASSERT_TRUE(key.held);
    }
    EXPECT_FALSE(key.held);
    EXPECT_EQ(key.givenBack, 1);
    EXPECT_FALSE(key.onPressed);  // no press can reach the rule that is gone
}

TEST(StopKey, F6StopsThroughCommand2ClickLikeTheClick) {
    auto w = running();
    w->text1.setText(u"10");
    w->text2.setText(u"9");
    const std::size_t sent = w->keys.sent.size();
    w->pressF6();
    // The bounds are put in order as by a click, and the cycle stops.
    EXPECT_EQ(w->text1.text(), u"9");
    EXPECT_EQ(w->text2.text(), u"10");
    EXPECT_EQ(w->command2.caption(), texts::kStart);
    w->advance(60000);
    EXPECT_EQ(w->keys.sent.size(), sent);
    // The next click starts again, and takes the key again.
    w->clickCommand2();
    EXPECT_EQ(w->command2.caption(), texts::kStopp);
    EXPECT_TRUE(w->stopKey.held);
    EXPECT_EQ(w->stopKey.takes, 2);
}

TEST(StopKey, APressAfterTheStopDoesNotStartTheCycle) {
    auto w = running();
    w->pressF6();
    ASSERT_EQ(w->command2.caption(), texts::kStart);
    // A press that was on its way (a key held down repeating, a queued
    // notification) reaches the rule after the stop.
    w->stopKey.onPressed();
    EXPECT_EQ(w->command2.caption(), texts::kStart);
    EXPECT_FALSE(w->timer1.enabled());
    EXPECT_FALSE(w->stopKey.held);
}

TEST(StopKey, AStartThatFailsNeverTakesTheKey) {
    for (const bool badBound : {true, false}) {
        SimWindow w;
        w.chooseKey(u'a');
        if (badBound) {
            w.text1.setText(u"");
        } else {
            w.keys.openProblem = u"Kein Weg für die Tasten.";
        }
        w.clickCommand2();
        EXPECT_EQ(w.command2.caption(), texts::kStart);
        EXPECT_EQ(w.stopKey.takes, 0);
        EXPECT_EQ(w.command2.toolTip(), u"");
        w.pressF6();
        EXPECT_EQ(w.stopKey.reachedOthers, 1);
    }
}

TEST(StopKey, HeldByAnotherProgramTheCycleRunsWithoutPromisingIt) {
    SimWindow w;
    w.stopKey.heldElsewhere = true;
    w.chooseKey(u'a');
    w.text1.setText(u"0.1");
    w.text2.setText(u"0.1");
    w.clickCommand2();
    EXPECT_EQ(w.stopKey.takes, 1);
    EXPECT_EQ(w.command2.caption(), texts::kStopp);
    EXPECT_EQ(w.command2.toolTip(), u"");
    w.pressF6();  // goes to the program that holds it
    w.advance(300);
    EXPECT_EQ(w.keys.sent.size(), 3U);
    EXPECT_EQ(w.command2.caption(), texts::kStopp);
    w.clickCommand2();
    EXPECT_EQ(w.command2.caption(), texts::kStart);
    EXPECT_EQ(w.stopKey.givenBack, 0);  // nothing was held
    EXPECT_EQ(w.command2.toolTip(), u"");
    // Free again later: the next start takes it.
    w.stopKey.heldElsewhere = false;
    w.clickCommand2();
    EXPECT_TRUE(w.stopKey.held);
    EXPECT_EQ(w.command2.toolTip(), texts::kStopKeyToolTip);
}

}  // namespace
}  // namespace tippomat
