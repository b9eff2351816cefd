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

// The tooltip of "Stopp" says what F6 does on this desktop: stops the
// cycle from every window (under the name the desktop gives the key), from
// X11 windows only (XWayland on a Wayland session), or not at all.
TEST(StopKey, TheTooltipSaysWhatTheKeyDoesHere) {
    const struct {
        std::string desktop;
        std::function<void(sim::SimStopKey&)> set;
        std::u16string_view toolTip;
    } desktops[] = {
        {"every window", [](sim::SimStopKey&) {}, texts::kStopKeyToolTip},
        {"X11 windows only", [](sim::SimStopKey& k) { k.x11WindowsOnly = true; },
         texts::kStopKeyToolTipX11Only},
        {"the desktop naming F6", [](sim::SimStopKey& k) { k.trigger = u"F6"; },
         texts::kStopKeyToolTip},
        {"the desktop describing the key in its own words",
         [](sim::SimStopKey& k) { k.trigger = u"Press Ctrl+F7"; },
         u"Stopp – auch aus jedem Fenster mit dem Tastenkürzel „Press Ctrl+F7“"},
        {"held by another program", [](sim::SimStopKey& k) { k.heldElsewhere = true; },
         texts::kStopKeyTakenElsewhere},
    };
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.desktop);
        SimWindow w;
        d.set(w.stopKey);
        w.chooseKey(u'a');
        w.clickCommand2();
        EXPECT_EQ(w.command2.toolTip(), d.toolTip);
        w.clickCommand2();
        EXPECT_EQ(w.command2.toolTip(), u"");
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

TEST(StopKey, HeldByAnotherProgramTheCycleRunsAndTheTooltipSaysSo) {
    SimWindow w;
    w.stopKey.heldElsewhere = true;
    w.chooseKey(u'a');
    w.text1.setText(u"0.1");
    w.text2.setText(u"0.1");
    w.clickCommand2();
    EXPECT_EQ(w.stopKey.takes, 1);
    EXPECT_EQ(w.command2.caption(), texts::kStopp);
    EXPECT_EQ(w.command2.toolTip(), texts::kStopKeyTakenElsewhere);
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

// A desktop that asks the user before it hands the key out (a dialog of its
// global shortcuts): the cycle waits for the answer as for the keystroke
// path's, the window live meanwhile, and the first key comes one wait after
// the answer; a no leaves the cycle running without F6.
TEST(StopKey, TheCycleWaitsForTheDesktopsAnswerAboutTheKey) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        SimWindow w;
        w.stopKey.asks = true;
        w.chooseKey(u'a');
        w.text1.setText(u"1");
        w.text2.setText(u"1");
        w.clickCommand2();
        EXPECT_EQ(w.command2.caption(), texts::kStopp);
        EXPECT_EQ(w.command2.toolTip(), texts::kStopKeyToolTipAsking);
        w.advance(3000);  // the user reads the dialog
        EXPECT_TRUE(w.keys.sent.empty());
        w.stopKey.answer(allowed);
        EXPECT_EQ(w.command2.toolTip(), allowed ? texts::kStopKeyToolTip : texts::kStopKeyRefused);
        w.advance(2500);
        ASSERT_EQ(w.keys.sent.size(), 2U);
        EXPECT_EQ(w.keys.sent[0].at, 4000);
        EXPECT_EQ(w.keys.sent[1].at, 5000);
        w.pressF6();
        EXPECT_EQ(w.command2.caption(), allowed ? texts::kStart : texts::kStopp);
        EXPECT_EQ(w.stopKey.reachedOthers, allowed ? 0 : 1);
    }
}

// "Stopp" (or the window closing) while the desktop asks about the key
// withdraws that question: no key is ever typed, whatever the user answers.
TEST(StopKey, StoppWhileTheDesktopAsksAboutTheKeyWithdrawsTheQuestion) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "Stopp");
        SimWindow w;
        w.stopKey.asks = true;
        w.chooseKey(u'a');
        w.clickCommand2();
        w.advance(500);
        if (close) {
            w.close();
        } else {
            w.clickCommand2();
            EXPECT_EQ(w.command2.caption(), texts::kStart);
            EXPECT_EQ(w.command2.toolTip(), u"");
        }
        EXPECT_EQ(w.stopKey.withdrawn, 1);
        w.stopKey.answer(true);  // the question is gone: this reaches nothing
        w.advance(10000);
        EXPECT_TRUE(w.keys.sent.empty());
        EXPECT_FALSE(w.timer1.enabled());
        EXPECT_FALSE(w.stopKey.held);
    }
}

// The desktop takes the key back during a run (its shortcut session ended):
// the cycle goes on, the tooltip no longer promises F6, and F6 is the
// focused window's again.
TEST(StopKey, AKeyTheDesktopTakesBackIsNoLongerPromised) {
    auto w = running();
    w->stopKey.lose();
    EXPECT_EQ(w->command2.toolTip(), texts::kStopKeyLost);
    w->pressF6();
    EXPECT_EQ(w->stopKey.reachedOthers, 1);
    EXPECT_EQ(w->command2.caption(), texts::kStopp);
    const std::size_t sent = w->keys.sent.size();
    w->advance(300);
    EXPECT_EQ(w->keys.sent.size(), sent + 3);
    w->clickCommand2();
    EXPECT_EQ(w->command2.toolTip(), u"");
    // The next start asks for it anew.
    w->clickCommand2();
    EXPECT_TRUE(w->stopKey.held);
    EXPECT_EQ(w->command2.toolTip(), texts::kStopKeyToolTip);
}

}  // namespace
}  // namespace tippomat
