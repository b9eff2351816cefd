// Choosing the key to send.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/sim_runtime.h"
#include "window/texts.h"

namespace tippomat {
namespace {

using sim::SimWindow;

// Each case arms with Command1 and then passes the code to Form_KeyPress. The code is int16, so
// −1, −32768 and 0xFF41 arrive as negative values.
TEST(KeyCapture, WhichCharactersCanBeChosen) {
    struct Case {
        std::int16_t code;
        std::u16string key;  // empty: rejected
        std::u16string label;
    };
    // Only ASCII a–z, A–Z and 0–9 are accepted; the label shows the character upper-cased inside
    // quotes.
    const Case cases[] = {
        {'a', u"a", u"'A'"},
        {'A', u"A", u"'A'"},
        {'z', u"z", u"'Z'"},
        {'Z', u"Z", u"'Z'"},
        {'7', u"7", u"'7'"},
        {'0', u"0", u"'0'"},
        {'9', u"9", u"'9'"},
        {' ', u"", u""},
        {13, u"", u""},
        {8, u"", u""},
        {27, u"", u""},
        {':', u"", u""},
        {'@', u"", u""},
        {'[', u"", u""},
        {'`', u"", u""},
        {'{', u"", u""},
        {'~', u"", u""},
        {'/', u"", u""},
        {0xE4, u"", u""},  // ä
        {0xE9, u"", u""},
        {-1, u"", u""},
        {-32768, u"", u""},
        {0, u"", u""},
        {static_cast<std::int16_t>(0xFF41), u"", u""},  // fullwidth a
    };
    for (const auto& c : cases) {
        SimWindow w;
        w.clickCommand1();
        std::int16_t code = c.code;
        w.form.Form_KeyPress(code);
        // The code comes back unchanged, so the character still reaches the focused field.
        EXPECT_EQ(code, c.code);  // passed on unchanged
        // Falschetaste must be true exactly for the codes rejected here.
        EXPECT_EQ(w.form.Falschetaste(code), c.key.empty()) << c.code;
        // A rejected code leaves the prompt armed and Start disabled.
        if (c.key.empty()) {
            EXPECT_TRUE(w.form.neuetasteArmed()) << c.code;
            EXPECT_EQ(w.label1.caption(), texts::kKeyPrompt);
            EXPECT_FALSE(w.command2.enabled());
        } else {
            EXPECT_FALSE(w.form.neuetasteArmed()) << c.code;
            EXPECT_EQ(w.form.key(), c.key);
            EXPECT_EQ(w.label1.caption(), c.label);
            EXPECT_TRUE(w.command2.enabled());
        }
    }
}

// A character typed before arming does nothing. A second Command1 still leaves the prompt armed,
// '-' is rejected and keeps it armed, and 'k' is captured and disarms it, so 'm' is ignored.
TEST(KeyCapture, OnlyTheFirstAllowedCharacterAfterArming) {
    SimWindow w;
    w.typeChar(u'a');  // not armed
    EXPECT_TRUE(w.form.key().empty());
    EXPECT_EQ(w.label1.caption(), u"'none'");
    EXPECT_FALSE(w.command2.enabled());
    w.clickCommand1();
    w.clickCommand1();
    EXPECT_EQ(w.label1.caption(), texts::kKeyPrompt);
    w.typeChar(u'-');
    w.typeChar(u'k');
    w.typeChar(u'm');
    EXPECT_EQ(w.form.key(), u"k");
    EXPECT_EQ(w.label1.caption(), u"'K'");
}

TEST(KeyCapture, ACapturedCharacterAlsoReachesTheFocusedField) {
    SimWindow w;
    w.text1.setText(u"12");
    w.clickCommand1();
    w.typeChar(u'x', &w.text1);
    EXPECT_EQ(w.form.key(), u"x");
    // The key captures 'x', but "12x" is not a number and is trimmed back to "12", while "123" is
    // kept.
    EXPECT_EQ(w.text1.text(), u"12");  // captured, then trimmed away
    w.clickCommand1();
    w.typeChar(u'3', &w.text1);
    EXPECT_EQ(w.form.key(), u"3");
    EXPECT_EQ(w.text1.text(), u"123");
}

TEST(KeyCapture, ANewKeyDuringARunKeepsTheCycleGoing) {
    SimWindow w;
    w.chooseKey(u'a');
    w.text1.setText(u"1");
    w.text2.setText(u"1");
    w.clickCommand2();
    w.advance(1000);
    w.clickCommand1();
    w.advance(1000);  // the old key while the prompt shows
    EXPECT_EQ(w.label1.caption(), texts::kKeyPrompt);
    // The cycle's own key arriving in this window is captured like a typed one.
    w.typeChar(w.keys.sent.back().text[0]);
    w.typeChar(u'Q');
    w.advance(1000);
    ASSERT_EQ(w.keys.sent.size(), 3U);
    EXPECT_EQ(w.keys.sent[1].text, u"a");
    EXPECT_EQ(w.keys.sent[2].text, u"a");
    // Only after arming again does 'Q' become the key, and the run continues without a stop.
    w.clickCommand1();
    w.typeChar(u'Q');
    w.advance(1000);
    EXPECT_EQ(w.keys.sent.back().text, u"Q");
    EXPECT_EQ(w.command2.caption(), texts::kStopp);
}

}  // namespace
}  // namespace tippomat
