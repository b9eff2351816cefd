// The messages the user reads when the cycle stops or cannot start: what
// they must do for the user, checked across all of them rather than word for
// word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "runtime/numbers.h"
#include "schedule/wait_draw.h"
#include "support/sim_runtime.h"
#include "window/texts.h"
#include "window/window_description.h"

namespace tippomat {
namespace {

std::string narrow(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string lower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c < 0x80) {
            c = static_cast<char16_t>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

bool contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != std::u16string_view::npos;
}

std::u16string quoted(std::u16string_view word) { return texts::join({u"„", word, u"“"}); }

// The separators the user may type: German, English, Arabic.
constexpr char16_t kSeparators[] = {u',', u'.', u'\u066B'};

// Every message that stops the cycle or keeps it from starting, shown in the
// window, with sample values where it takes any.
std::vector<std::u16string> stopMessages() {
    using enum BoundField;
    using enum BoundFault;
    std::vector<std::u16string> all = {
        texts::x11DisplayUnreachable(u":0"),
        texts::x11NoXtest(u":0"),
        texts::x11NoXkb(u":0"),
        texts::x11NoKeymap(u":0"),
        texts::x11NoKeyFor(u"q"),
        std::u16string(texts::kWaylandLost),
        std::u16string(texts::kWaylandRefused),
        texts::waylandUnanswered(),
        texts::waylandStalled(),
        texts::waylandKeymapNotMade(),
        texts::waylandKeymapNotPassed(),
        texts::waylandNoWayIn(),
        texts::portalMissing(u""),
        texts::portalRefused(),
        texts::portalWithoutKeyboard(),
        texts::portalTimedOut(),
        texts::portalClosedEarly(),
        texts::portalFailed(u""),
        texts::portalEnded(),
        texts::portalHungUp(),
        texts::portalKeyRefused(u"Zugriff verweigert"),
        texts::windowsTakesNoInput(),
        texts::windowsHigherPrivilege(),
    };
    for (const BoundField field : {First, Second}) {
        for (const BoundFault fault : {NotANumber, Negative, TooLarge}) {
            for (const char16_t separator : kSeparators) {
                all.push_back(texts::boundMessage({field, fault}, separator));
            }
        }
    }
    return all;
}

// And those that stop nothing: the notice of the X11 path on a Wayland
// session, the Linux program's start on a display it cannot use.
std::vector<std::u16string> everyMessage() {
    std::vector<std::u16string> all = stopMessages();
    all.emplace_back(texts::kX11OnlyOnWayland);
    all.emplace_back(texts::kNoDisplaySet);
    all.push_back(texts::displayUnreachable(u":5"));
    all.push_back(texts::waylandWindowUnavailable(u"wayland-0"));
    return all;
}

TEST(Messages, EveryMessageAsksTheUserToDoSomething) {
    for (const std::u16string& message : everyMessage()) {
        // A request ("Bitte …") follows what happened; a message is more than
        // a report.
        const auto request = lower(message).find(u"bitte ");
        ASSERT_NE(request, std::u16string::npos) << narrow(message);
        EXPECT_GT(request, 0U) << "nothing said before the request: " << narrow(message);
    }
    for (const std::u16string& message : stopMessages()) {
        // After a stop, the way back: the button as it is captioned, or
        // starting Tippomat again.
        EXPECT_TRUE(contains(message, quoted(texts::kStart)) || contains(message, u"starten"))
            << narrow(message);
    }
}

TEST(Messages, OneWordForOneThing) {
    // Keys are typed (tippen), the display is the X11 display, fields are
    // named by their word: the old synonyms and positions never come back.
    const std::u16string_view avoided[] = {u"send",
                                           u"x-anzeige",
                                           u"x-sitzung",
                                           u"ersten feld",
                                           u"zweiten feld",
                                           u"kein speicher",
                                           u"die sitzung neu starten",
                                           u"installation"};
    for (const std::u16string& message : everyMessage()) {
        const std::u16string text = lower(message);
        for (const std::u16string_view word : avoided) {
            EXPECT_FALSE(contains(text, word)) << narrow(word) << " in: " << narrow(message);
        }
    }
}

TEST(Messages, ArePunctuatedAsGermanProse) {
    for (const std::u16string& message : everyMessage()) {
        EXPECT_EQ(message.back(), u'.') << narrow(message);
        EXPECT_FALSE(contains(message, u"\"")) << "straight quotes: " << narrow(message);
        EXPECT_FALSE(contains(message, u"  ")) << "double space: " << narrow(message);
        EXPECT_FALSE(contains(message, u" .") || contains(message, u" ,")) << narrow(message);
        // „ and “ alternate, starting with „ and ending with “.
        bool open = false;
        for (const char16_t c : message) {
            if (c == u'„') {
                EXPECT_FALSE(open) << "„ inside a quotation: " << narrow(message);
                open = true;
            } else if (c == u'“') {
                EXPECT_TRUE(open) << "“ without „: " << narrow(message);
                open = false;
            }
        }
        EXPECT_FALSE(open) << "„ not closed: " << narrow(message);
    }
}

// The word in front of a field in the window: the label on its row that
// starts nearest to its left. (A label's box may reach into the field's.)
std::u16string_view wordBefore(ControlId field) {
    const TwipsRect box = controlDescription(field).twips;
    const ControlDescription* nearest = nullptr;
    for (const ControlDescription& c : form1Description().controls) {
        const bool sameRow =
            c.twips.top < box.top + box.height && box.top < c.twips.top + c.twips.height;
        if (c.kind == ControlKind::Label && sameRow && c.twips.left < box.left &&
            (nearest == nullptr || c.twips.left > nearest->twips.left)) {
            nearest = &c;
        }
    }
    return nearest == nullptr ? std::u16string_view() : nearest->text;
}

TEST(Messages, ABoundIsNamedByTheWordBeforeItsField) {
    using enum BoundFault;
    const std::u16string_view first = wordBefore(ControlId::Text1);
    const std::u16string_view second = wordBefore(ControlId::Text2);
    ASSERT_FALSE(first.empty() || second.empty() || first == second);
    for (const BoundFault fault : {NotANumber, Negative, TooLarge}) {
        for (const char16_t separator : kSeparators) {
            const auto one = texts::boundMessage({BoundField::First, fault}, separator);
            const auto two = texts::boundMessage({BoundField::Second, fault}, separator);
            EXPECT_TRUE(contains(one, texts::join({u"Feld nach ", quoted(first)}))) << narrow(one);
            EXPECT_FALSE(contains(one, quoted(second))) << narrow(one);
            EXPECT_TRUE(contains(two, texts::join({u"Feld nach ", quoted(second)}))) << narrow(two);
            EXPECT_FALSE(contains(two, quoted(first))) << narrow(two);
        }
    }
}

// The text between `before` and `after` in `message`.
std::u16string between(std::u16string_view message, std::u16string_view before,
                       std::u16string_view after) {
    const auto from = message.find(before);
    if (from == std::u16string_view::npos) {
        return {};
    }
    const auto start = from + before.size();
    const auto end = message.find(after, start);
    return std::u16string(message.substr(start, end - start));
}

bool usable(std::u16string_view bound, char16_t separator) {
    sim::ScriptedRandom random;
    random.values = {0.5F};
    return std::holds_alternative<ArmedWait>(drawWait(bound, bound, separator, random));
}

TEST(Messages, TheLongestWaitIsTheOneThatWorksWrittenSoNoOneMisreadsIt) {
    for (const char16_t separator : kSeparators) {
        const std::u16string message =
            texts::boundMessage({BoundField::Second, BoundFault::TooLarge}, separator);
        const std::u16string shown = between(message, u"höchstens ", u" Sekunden");
        ASSERT_FALSE(shown.empty()) << narrow(message);
        // Grouped in threes, and never with the separator the field reads as
        // a decimal point: "2.147.483" typed in an English locale would be
        // two seconds.
        EXPECT_FALSE(contains(shown, std::u16string_view(&separator, 1))) << narrow(shown);
        std::u16string digits;
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(digits),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
        EXPECT_EQ(shown.size(), digits.size() + (digits.size() - 1) / 3) << narrow(shown);
        // The figure is the limit of the fields: it works, one more does not.
        EXPECT_TRUE(usable(digits, separator)) << narrow(digits);
        const std::int64_t seconds = std::stoll(narrow(digits));
        EXPECT_FALSE(usable(widen(std::to_string(seconds + 1)), separator)) << seconds + 1;
        // "knapp 25 Tage": just under 25 days.
        EXPECT_TRUE(contains(message, u"(knapp 25 Tage)")) << narrow(message);
        EXPECT_GT(seconds, 24 * 86400 + 12 * 3600);
        EXPECT_LT(seconds, 25 * 86400);
    }
}

TEST(Messages, TheExampleOfANumberIsOneTheFieldTakes) {
    for (const char16_t separator : kSeparators) {
        for (const BoundField field : {BoundField::First, BoundField::Second}) {
            const std::u16string message =
                texts::boundMessage({field, BoundFault::NotANumber}, separator);
            const std::u16string example = between(message, u"zum Beispiel ", u")");
            EXPECT_EQ(toNumber(example, separator), 1.5) << narrow(message);
        }
    }
}

}  // namespace
}  // namespace tippomat
