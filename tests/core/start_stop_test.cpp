// Starting and stopping the cycle, putting the bounds in order, and what
// happens when a bound cannot be used.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_runtime.h"
#include "window/texts.h"

namespace tippomat {
namespace {

using sim::SimWindow;

std::string narrow(const std::u16string& s) { return {s.begin(), s.end()}; }

TEST(StartStop, NoKeyYetMeansNoStart) {
    SimWindow w;
    w.clickCommand2();
    EXPECT_EQ(w.command2.caption(), texts::kStart);
    EXPECT_FALSE(w.timer1.enabled());
    w.advance(60000);
    EXPECT_TRUE(w.keys.sent.empty());
}

TEST(StartStop, ClicksAlternateBetweenStartAndStop) {
    SimWindow w;
    w.chooseKey(u'a');
    for (int i = 0; i < 3; ++i) {
        w.clickCommand2();
        EXPECT_EQ(w.command2.caption(), texts::kStopp);
        EXPECT_TRUE(w.timer1.enabled());
        w.clickCommand2();
        EXPECT_EQ(w.command2.caption(), texts::kStart);
        EXPECT_FALSE(w.timer1.enabled());
    }
    EXPECT_EQ(w.text1.text(), u"1");
    EXPECT_EQ(w.text2.text(), u"2");
    EXPECT_TRUE(w.keys.sent.empty());
}

// Log-off or shut-down: stopped as by "Stopp" during a hold, while the
// desktop asks, and when stopped already; never a message, even when the
// key's release fails, since a message box would hold the end up.
TEST(StartStop, TheEndOfTheSessionStopsTheCycleWithoutAWord) {
    SimWindow running;
    running.chooseKey(u'a');
    running.text1.setText(u"1");
    running.text2.setText(u"1");
    running.clickCommand2();
    running.advance(1010);
    ASSERT_EQ(running.keys.down, 1);
    running.keys.releaseProblem = u"Die Tasten kommen nicht an.";
    running.assembly.sessionEnding();
    EXPECT_EQ(running.keys.down, 0);
    EXPECT_EQ(running.command2.caption(), texts::kStart);
    EXPECT_FALSE(running.timer1.enabled());
    EXPECT_FALSE(running.stopKey.held);
    running.advance(10000);
    EXPECT_EQ(running.keys.sent.size(), 1U);
    EXPECT_TRUE(running.messages.told.empty());

    SimWindow asking;
    asking.keys.asks = true;
    asking.chooseKey(u'a');
    asking.clickCommand2();
    ASSERT_TRUE(asking.form.asking());
    asking.assembly.sessionEnding();
    EXPECT_FALSE(asking.form.asking());
    EXPECT_EQ(asking.command2.caption(), texts::kStart);
    asking.keys.answer();
    asking.advance(10000);
    EXPECT_TRUE(asking.keys.sent.empty());

    SimWindow stopped;
    stopped.chooseKey(u'a');
    stopped.assembly.sessionEnding();
    EXPECT_EQ(stopped.command2.caption(), texts::kStart);
    EXPECT_TRUE(stopped.messages.told.empty());
}

TEST(StartStop, BoundsArePutInOrderByValueAndKeptAsTyped) {
    struct Case {
        std::u16string first, second;
        char16_t separator;
        std::u16string firstAfter, secondAfter;
    };
    const Case cases[] = {
        {u"5", u"10", u'.', u"5", u"10"},  // in order by value
        {u"10", u"9", u'.', u"9", u"10"},
        {u"2,5", u"1", u',', u"1", u"2,5"},  // exchanged as they stand
        {u"3,5", u"1", u',', u"1", u"3,5"},
        {u"2.5", u"1", u'.', u"1", u"2.5"},
        {u"3", u"3", u'.', u"3", u"3"},
        {u"03", u"3", u'.', u"03", u"3"},  // equal values stay
        {u"", u"5", u'.', u"", u"5"},      // nothing to compare
        {u"5", u"", u'.', u"5", u""},
        {u"1", u"-1", u'.', u"-1", u"1"},
        {u"9999999999", u"1", u'.', u"1", u"9999999999"},
    };
    for (const auto& c : cases) {
        for (const bool running : {false, true}) {
            SimWindow w(c.separator);
            w.chooseKey(u'a');
            if (running) w.clickCommand2();  // with "1" and "2"
            w.text1.setText(c.first);
            w.text2.setText(c.second);
            w.clickCommand2();
            EXPECT_EQ(w.text1.text(), c.firstAfter) << narrow(c.first) << "/" << narrow(c.second);
            EXPECT_EQ(w.text2.text(), c.secondAfter) << narrow(c.first) << "/" << narrow(c.second);
            if (running) {
                EXPECT_EQ(w.command2.caption(), texts::kStart);  // a stop never fails
                EXPECT_FALSE(w.timer1.enabled());
            }
        }
    }
}

// Bounds that cannot be used at Start, and the field the message names
// (after the ordering at Start).
struct Unusable {
    std::u16string first, second;
    BoundProblem problem;
};

const Unusable kUnusable[] = {
    {u"", u"2", {BoundField::First, BoundFault::NotANumber}},
    {u"1", u"", {BoundField::Second, BoundFault::NotANumber}},
    {u"-1", u"2", {BoundField::First, BoundFault::Negative}},
    {u"0", u"-2", {BoundField::First, BoundFault::Negative}},  // after ordering
    {u"1", u"99999999999", {BoundField::Second, BoundFault::TooLarge}},
    {u"9999999999", u"1", {BoundField::Second, BoundFault::TooLarge}},
};

TEST(StartStop, UnusableBoundAtStartTellsTheUserAndDoesNotStart) {
    for (const auto& c : kUnusable) {
        SimWindow w;
        w.chooseKey(u'a');
        w.text1.setText(c.first);
        w.text2.setText(c.second);
        w.clickCommand2();
        EXPECT_EQ(w.messages.told,
                  std::vector<std::u16string>{texts::boundMessage(c.problem, u'.')})
            << narrow(c.first);
        EXPECT_EQ(w.command2.caption(), texts::kStart);
        EXPECT_FALSE(w.timer1.enabled());
        w.advance(100000);
        EXPECT_TRUE(w.keys.sent.empty());
        // Mended, the next click starts.
        w.text1.setText(u"1");
        w.text2.setText(u"1");
        w.clickCommand2();
        EXPECT_EQ(w.command2.caption(), texts::kStopp);
        w.advance(1000);
        EXPECT_EQ(w.keys.sent.size(), 1U);
    }
}

TEST(StartStop, UnusableBoundDuringARunStopsAfterTheKeyOfThatWait) {
    for (const auto& c : kUnusable) {
        SimWindow w;
        w.chooseKey(u'a');
        w.text1.setText(u"1");
        w.text2.setText(u"1");
        w.clickCommand2();
        w.advance(500);
        w.text1.setText(c.first);  // no click: the order stays as typed
        w.text2.setText(c.second);
        w.advance(100000);
        ASSERT_EQ(w.keys.sent.size(), 1U) << narrow(c.first);
        EXPECT_EQ(w.keys.sent[0].at, 1000);
        EXPECT_EQ(w.messages.told.size(), 1U);
        EXPECT_EQ(w.command2.caption(), texts::kStart);
        EXPECT_FALSE(w.timer1.enabled());
    }
}

// A keystroke path that cannot type is never shown as running.
TEST(StartStop, KeystrokePathThatCannotTypeStopsTheCycleWithItsMessage) {
    const std::u16string why = u"Tastendruck nicht möglich.";
    {  // refused at Start: nothing runs, the next Start asks again
        SimWindow w;
        w.chooseKey(u'a');
        w.keys.openProblem = why;
        w.clickCommand2();
        EXPECT_EQ(w.messages.told, std::vector<std::u16string>{why});
        EXPECT_EQ(w.command2.caption(), texts::kStart);
        EXPECT_FALSE(w.timer1.enabled());
        w.advance(100000);
        EXPECT_TRUE(w.keys.sent.empty());
        w.keys.openProblem.clear();
        w.clickCommand2();
        EXPECT_EQ(w.keys.opened, 2);
        EXPECT_EQ(w.command2.caption(), texts::kStopp);
    }
    {  // a bad bound is told without opening the path
        SimWindow w;
        w.chooseKey(u'a');
        w.text1.setText(u"");
        w.clickCommand2();
        EXPECT_EQ(w.keys.opened, 0);
        EXPECT_EQ(w.messages.told.size(), 1U);
    }
    {  // gone at a send: stopped there, no second message, nothing more typed
        SimWindow w;
        w.chooseKey(u'a');
        w.text1.setText(u"1");
        w.text2.setText(u"1");
        w.clickCommand2();
        w.advance(2500);
        ASSERT_EQ(w.keys.sent.size(), 2U);
        w.keys.typeProblem = why;
        w.advance(100000);
        EXPECT_EQ(w.keys.sent.size(), 2U);
        EXPECT_EQ(w.messages.told, std::vector<std::u16string>{why});
        EXPECT_EQ(w.command2.caption(), texts::kStart);
        EXPECT_FALSE(w.timer1.enabled());
    }
    {  // closed by the desktop between two sends
        SimWindow w;
        w.chooseKey(u'a');
        w.clickCommand2();
        w.loseKeys(why);
        w.advance(100000);
        EXPECT_TRUE(w.keys.sent.empty());
        EXPECT_EQ(w.command2.caption(), texts::kStart);
        EXPECT_EQ(w.messages.told, std::vector<std::u16string>{why});
    }
}

TEST(StartStop, CaptureStaysArmedAcrossStartAndStop) {
    SimWindow w;
    w.chooseKey(u'a');
    w.clickCommand1();
    w.clickCommand2();
    w.clickCommand2();
    EXPECT_TRUE(w.form.neuetasteArmed());
    EXPECT_EQ(w.label1.caption(), texts::kKeyPrompt);
}

}  // namespace
}  // namespace tippomat
