// What screen readers are told about the window beyond what it shows.

#include "window/accessible_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "keys/key_caption.h"
#include "window/texts.h"

namespace tippomat {
namespace {

TEST(AccessibleTexts, ReadingOrderIsTheWindowsSentence) {
    using enum ControlId;
    EXPECT_EQ(readingOrder(), (std::array{Label3, Text1, Label6, Text2, Label2, Label5, Label1,
                                          Label4, Command1, Command2}));
    std::u16string read;
    for (const ControlId id : readingOrder()) {
        read += controlDescription(id).text;
        read += u' ';
    }
    EXPECT_EQ(read, u"Alle 1 bis 2 Sekunden Taste 'none' drücken. Taste neu festlegen Start ");
}

TEST(AccessibleTexts, NamesSayWhatAControlHolds) {
    // The bound fields: what goes in them, whatever they hold; the sentence
    // they stand in as their description.
    const auto first = accessibleName(ControlId::Text1, u"7");
    const auto second = accessibleName(ControlId::Text2, u"");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, u"Erste Grenze der Wartezeit in Sekunden");
    EXPECT_EQ(*second, u"Zweite Grenze der Wartezeit in Sekunden");
    for (const ControlId id : {ControlId::Text1, ControlId::Text2}) {
        EXPECT_EQ(accessibleDescription(id).substr(0, 22), u"Alle … bis … Sekunden.");
    }
    // The key label: the key itself, as the label shows it without quotes.
    struct Case {
        std::u16string shown;
        std::u16string name;
    };
    for (const Case& c :
         {Case{keyCaption(u'k'), u"K"}, Case{keyCaption(u'7'), u"7"}, Case{u"'none'", u"none"},
          Case{std::u16string(texts::kKeyPrompt), std::u16string(texts::kKeyPrompt)}}) {
        EXPECT_EQ(accessibleName(ControlId::Label1, c.shown), c.name);
    }
    // Labels and buttons are read by what they show.
    for (const ControlId id :
         {ControlId::Label3, ControlId::Label5, ControlId::Command1, ControlId::Command2}) {
        EXPECT_FALSE(accessibleName(id, controlDescription(id).text))
            << controlDescription(id).name;
        EXPECT_TRUE(accessibleDescription(id).empty());
    }
}

}  // namespace
}  // namespace tippomat
