// A desktop that asks the user at Start whether the keys may go (the
// RemoteDesktop portal): the window stays live while it asks, "Stopp"
// withdraws the question, and only the user's yes starts the cycle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runtime.h"
#include "window/texts.h"

namespace tippomat {
namespace {

using sim::SimWindow;

// Key a, fixed waits of 1 s, Start clicked on a desktop that asks.
void startAsked(SimWindow& w) {
    w.keys.asks = true;
    w.chooseKey(u'a');
    w.text1.setText(u"1");
    w.text2.setText(u"1");
    w.clickCommand2();
}

TEST(DesktopQuestion, TheCycleStartsWhenTheUserAllowsItTheFirstWaitCountingFromThen) {
    SimWindow w;
    startAsked(w);
    EXPECT_EQ(w.command2.caption(), texts::kStopp);
    EXPECT_TRUE(w.form.asking());
    EXPECT_FALSE(w.timer1.enabled());
    // F6 stops from now on: it withdraws the question as "Stopp" does.
    EXPECT_TRUE(w.stopKey.held);
    EXPECT_EQ(w.command2.toolTip(), texts::kStopKeyToolTip);
    w.advance(4000);  // the user reads the dialog
    EXPECT_TRUE(w.keys.sent.empty());
    w.keys.answer();
    EXPECT_TRUE(w.timer1.enabled());
    w.advance(2500);
    ASSERT_EQ(w.keys.sent.size(), 2U);
    EXPECT_EQ(w.keys.sent[0].at, 5000);
    EXPECT_EQ(w.keys.sent[1].at, 6000);
    // Once allowed, the next Start asks nothing.
    w.clickCommand2();
    w.clickCommand2();
    EXPECT_FALSE(w.form.asking());
    EXPECT_TRUE(w.timer1.enabled());
}

TEST(DesktopQuestion, ARefusalStopsWithTheMessage) {
    const std::u16string refused = u"Die Fernsteuerung wurde nicht erlaubt.";
    SimWindow w;
    startAsked(w);
    w.keys.answer(refused);
    EXPECT_EQ(w.messages.told, std::vector<std::u16string>{refused});
    EXPECT_EQ(w.command2.caption(), texts::kStart);
    EXPECT_FALSE(w.form.asking());
    w.advance(10000);
    EXPECT_TRUE(w.keys.sent.empty());
}

// "Stopp", F6, closing the window or suspending the program (Ctrl+Z) while
// the desktop asks withdraws the question; whatever the user answers
// afterwards, nothing is typed, and F6 goes back to the desktop.
TEST(DesktopQuestion, StoppF6OrClosingWithdrawsTheQuestion) {
    enum class How { Stopp, F6, Close, Suspend };
    for (const How how : {How::Stopp, How::F6, How::Close, How::Suspend}) {
        const bool close = how == How::Close;
        SCOPED_TRACE(static_cast<int>(how));
        SimWindow w;
        startAsked(w);
        w.advance(1000);
        switch (how) {
            case How::Stopp:
                w.clickCommand2();
                break;
            case How::F6:
                w.pressF6();
                break;
            case How::Close:
                w.close();
                break;
            case How::Suspend:
                w.suspend();
                break;
        }
        EXPECT_EQ(w.keys.withdrawn, 1);
        EXPECT_FALSE(w.form.asking());
        if (!close) {
            EXPECT_EQ(w.command2.caption(), texts::kStart);
        }
        // The answer to the withdrawn question, had it come anyway.
        w.form.keysAnswered(u"");
        w.form.keysAnswered(u"abgelehnt");
        w.advance(10000);
        EXPECT_TRUE(w.keys.sent.empty());
        EXPECT_FALSE(w.timer1.enabled());
        EXPECT_TRUE(w.messages.told.empty());
        EXPECT_FALSE(w.stopKey.held);
        EXPECT_EQ(w.stopKey.givenBack, 1);
    }
}

// Two clicks while the desktop asks: the first withdraws the question, the
// second is a new Start that asks anew; only the answer to that one counts.
TEST(DesktopQuestion, ASecondClickAsksAnewAndOnlyItsAnswerCounts) {
    SimWindow w;
    startAsked(w);
    w.clickCommand2();
    EXPECT_EQ(w.command2.caption(), texts::kStart);
    w.clickCommand2();
    EXPECT_EQ(w.command2.caption(), texts::kStopp);
    EXPECT_EQ(w.keys.opened, 2);
    EXPECT_EQ(w.keys.withdrawn, 1);
    EXPECT_TRUE(w.form.asking());
    w.advance(3000);
    EXPECT_TRUE(w.keys.sent.empty());
    w.clickCommand2();  // and withdrawn too
    w.keys.answer();
    w.advance(10000);
    EXPECT_TRUE(w.keys.sent.empty());
    EXPECT_EQ(w.keys.withdrawn, 2);
}

// A refusal gives F6 back before the user reads why: F6 pressed meanwhile
// reaches the focused window and starts nothing.
TEST(DesktopQuestion, ARefusalGivesF6BackBeforeItIsTold) {
    SimWindow w;
    startAsked(w);
    ASSERT_TRUE(w.stopKey.held);
    w.keys.answer(u"abgelehnt");
    EXPECT_FALSE(w.stopKey.held);
    EXPECT_EQ(w.command2.toolTip(), u"");
    w.pressF6();
    EXPECT_EQ(w.stopKey.reachedOthers, 1);
    EXPECT_EQ(w.command2.caption(), texts::kStart);
}

// The desktop asks about the keys and about F6 at once (two dialogs): the
// cycle starts once both are answered, the first key one wait after the
// later answer, whichever comes first; the key taken once.
TEST(DesktopQuestion, BothQuestionsAnsweredTheCycleStartsAfterTheLater) {
    for (const bool keysFirst : {true, false}) {
        SCOPED_TRACE(keysFirst ? "keys first" : "F6 first");
        SimWindow w;
        w.stopKey.asks = true;
        startAsked(w);
        EXPECT_EQ(w.command2.toolTip(), texts::kStopKeyToolTipAsking);
        w.advance(1000);
        if (keysFirst) {
            w.keys.answer();
        } else {
            w.stopKey.answer(true);
        }
        w.advance(2000);
        EXPECT_TRUE(w.keys.sent.empty());
        if (keysFirst) {
            w.stopKey.answer(true);
        } else {
            w.keys.answer();
        }
        w.advance(1500);
        ASSERT_EQ(w.keys.sent.size(), 1U);
        EXPECT_EQ(w.keys.sent[0].at, 4000);
        EXPECT_EQ(w.stopKey.takes, 1);
        EXPECT_EQ(w.command2.toolTip(), texts::kStopKeyToolTip);
    }
}

TEST(DesktopQuestion, APathLostWhileAskingWithdrawsAndTells) {
    const std::u16string why = u"Das Portal ist weg.";
    SimWindow w;
    startAsked(w);
    w.form.stopCycle(why);
    EXPECT_EQ(w.keys.withdrawn, 1);
    EXPECT_EQ(w.messages.told, std::vector<std::u16string>{why});
    EXPECT_EQ(w.command2.caption(), texts::kStart);
    w.keys.answer();
    w.advance(10000);
    EXPECT_TRUE(w.keys.sent.empty());
}

}  // namespace
}  // namespace tippomat
