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
    EXPECT_FALSE(w.stopKey.held);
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

// "Stopp", closing the window or suspending the program (Ctrl+Z) while the
// desktop asks withdraws the question; whatever the user answers
// afterwards, nothing is typed.
TEST(DesktopQuestion, StoppOrClosingWithdrawsTheQuestion) {
    enum class How { Stopp, Close, Suspend };
    for (const How how : {How::Stopp, How::Close, How::Suspend}) {
        const bool close = how == How::Close;
        SCOPED_TRACE(static_cast<int>(how));
        SimWindow w;
        startAsked(w);
        w.advance(1000);
        switch (how) {
            case How::Stopp:
                w.clickCommand2();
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
