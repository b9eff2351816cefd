// Long random sequences of clicks, typed characters, field edits and time
// against a plain model of the window, checked after every event.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/numbers.h"
#include "support/sim_runtime.h"
#include "window/texts.h"

namespace tippomat {
namespace {

using sim::SentKey;
using sim::SimTextBox;
using sim::SimWindow;

// The model's own reading of a bound: by hand and with strtod, sharing no
// code with the program.
std::optional<double> modelNumber(const std::u16string& text, char16_t separator) {
    // Builds an ASCII copy for strtod: an optional leading sign, ASCII digits, and the first
    // separator rewritten as '.', the decimal point of the default C locale.
    std::string ascii;
    std::size_t digits = 0;
    bool seenSeparator = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A sign counts only at index 0. A lone "-" has no digits and is rejected below, and "1e5"
        // fails at the 'e'.
        if ((c == u'-' || c == u'+') && i == 0) {
            ascii += static_cast<char>(c);
        } else if (c >= u'0' && c <= u'9') {
            ascii += static_cast<char>(c);
            ++digits;
        } else if (c == separator && !seenSeparator) {
            ascii += '.';
            seenSeparator = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    const double value = std::strtod(ascii.c_str(), nullptr);
    // Overflow, such as 400 nines, makes strtod return infinity, which counts as unreadable.
    if (std::isinf(value)) return std::nullopt;
    return value;
}

struct Model {
    char16_t separator = u'.';
    std::u16string text1 = u"1", text2 = u"2", label = u"'none'", key;
    bool armed = false, keyChosen = false, running = false;
    std::int64_t now = 0, nextSend = 0;
    std::vector<SentKey> sent;
    std::size_t messages = 0;
    // The same values are given to the window's random source, so the model and the program draw
    // the same numbers in the same order.
    std::vector<float> randoms;  // the values the program will draw, in order
    std::size_t nextRandom = 0;

    // Drops trailing characters until the rest reads as a number or is empty: "1a2b" becomes
    // "1a2", then "1a", then "1". "1," is kept because it reads as 1, while "x" followed by digits
    // empties completely.
    void trim(std::u16string& text) const {
        while (!text.empty() && !modelNumber(text, separator)) text.pop_back();
    }
    // The next wait in ms, or nothing when a bound cannot be used.
    std::optional<std::int64_t> draw() {
        const auto s1 = modelNumber(text1, separator);
        const auto s2 = modelNumber(text2, separator);
        // The milliseconds must round into the int32 range: "2147483.647" fits, but "2147483.648"
        // gives 2147483648 ms and makes the bound unusable.
        const auto fits = [](double ms) { return std::abs(std::nearbyint(ms)) <= 2147483647.0; };
        if (!s1 || *s1 < 0 || !fits(*s1 * 1000) || !s2 || *s2 < 0 || !fits(*s2 * 1000)) {
            return std::nullopt;
        }
        // a is the first bound rounded and b the second left unrounded. For "1" and "2" with r =
        // 0.5: floor((1000 − 2000 + 1) · 0.5 + 2000) = floor(1500.5) = 1500 ms.
        const double a = std::nearbyint(*s1 * 1000), b = *s2 * 1000;
        double w = std::nearbyint(b);
        // Texts are compared, not values, so "1" against "1.0" still draws. Equal texts consume no
        // random value, which keeps the model's index in step with the program's.
        if (text1 != text2) {
            const double r = nextRandom < randoms.size() ? randoms[nextRandom] : 0.5;
            ++nextRandom;
            w = std::floor((a - b + 1) * r + b);
        }
        // A wait of 0, from "0" and "0", becomes 1 ms, so advance's loop always moves time
        // forward.
        return std::max<std::int64_t>(static_cast<std::int64_t>(w), 1);
    }
    void arm() {
        if (const auto w = draw()) {
            running = true;
            nextSend = now + *w;
        } else {
            running = false;
            // Each failed arm counts as one message, whether it comes from a click or from a rearm
            // after a send.
            ++messages;
        }
    }
    void clickCommand2() {
        if (!keyChosen) return;
        const auto v1 = modelNumber(text1, separator), v2 = modelNumber(text2, separator);
        // The bounds are swapped before the click either stops or arms, so a stopping click swaps
        // them too.
        if (v1 && v2 && *v1 > *v2) std::swap(text1, text2);
        if (running) {
            running = false;
        } else {
            arm();
        }
    }
    // Only ASCII letters and digits are captured, and only while armed. The character still goes
    // into the focused field, which is then trimmed like a paste. The caret is clamped to the
    // field's length.
    void typed(char16_t c, std::u16string* field, std::size_t caret) {
        const bool allowed =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (allowed && armed) {
            key = std::u16string(1, c);
            // The key keeps its case, while the label shows it in upper case inside quotes.
            label = u"'" + std::u16string(1, asciiUpper(c)) + u"'";
            keyChosen = true;
            armed = false;
        }
        if (field != nullptr) {
            field->insert(std::min(caret, field->size()), 1, c);
            trim(*field);
        }
    }
    void advance(std::int64_t ms) {
        const std::int64_t until = now + ms;
        // A long advance may send several keys. Each rearm counts from its send time, and a key
        // due exactly at `until` is sent.
        while (running && nextSend <= until) {
            now = nextSend;
            sent.push_back({now, key});
            arm();
        }
        now = until;
    }
};

// The parameter is the decimal separator the window reads the bounds with.
class Form1Property : public ::testing::TestWithParam<char16_t> {};

TEST_P(Form1Property, AgreesWithTheModelAfterEveryEvent) {
    const char16_t separator = GetParam();
    const std::u16string sep(1, separator);
    const std::vector<std::u16string> pastes = {
        u"",
        u"0",
        u"1",
        u"2",
        u"3",
        u"0" + sep + u"5",
        u"1" + sep + u"25",
        u"12",
        u"-1",
        u"-",
        sep,
        u"1" + sep,
        u"25",
        u"10",
        u"9",
        u"02",
        u"99999999999",
        u"2147483" + sep + u"648",
        u"2147483" + sep + u"647",
        u"1e5",
        u"abc",
        u"4x2",
        u"\u0442\u0435\u0441\u0442",
        u"1\u200f2",
        std::u16string(u"7\0"
                       u"8",
                       3),
        u"+2",
        std::u16string(400, u'9'),
        u"0" + sep + std::u16string(30, u'3'),
        std::u16string(1000, u'1') + u"x",
        u"x" + std::u16string(1000, u'2'),
    };
    const std::u16string typedChars = u"0123456789aZq-+,.x \u00e4";

    std::size_t totalKeys = 0;
    std::size_t totalMessages = 0;
    // Sixty seeds of 400 steps each, every seed with a fresh window and a fresh model.
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        SimWindow w(separator);
        Model m;
        m.separator = separator;
        // Past these 4000 values, the model draws 0.5.
        for (int i = 0; i < 4000; ++i) {
            m.randoms.push_back(std::uniform_real_distribution<float>(0.0F, 1.0F)(rng));
        }
        w.random.values.assign(m.randoms.begin(), m.randoms.end());
        const auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
        };

        for (int step = 0; step < 400; ++step) {
            const auto sentBefore = w.keys.sent.size();
            const bool wasRunning = w.timer1.enabled();
            std::string event;
            // Cases 0 to 3 get one sixth each, and the default takes 4 and 5, so a third of the
            // steps advance time.
            switch (pick(6)) {
                case 0:
                    event = "Command1";
                    w.clickCommand1();
                    // The model arms and shows the prompt on every Command1, even while running.
                    m.armed = true;
                    m.label = texts::kKeyPrompt;
                    break;
                case 1:
                    event = "Command2";
                    w.clickCommand2();
                    m.clickCommand2();
                    break;
                case 2: {
                    const char16_t c = typedChars[pick(typedChars.size())];
                    const auto focus = pick(3);
                    const std::size_t caret = pick(4);
                    // Focus 0 types with no field focused, so only the key capture sees the
                    // character.
                    SimTextBox* box = focus == 1 ? &w.text1 : focus == 2 ? &w.text2 : nullptr;
                    std::u16string* field = focus == 1 ? &m.text1 : focus == 2 ? &m.text2 : nullptr;
                    event = "type";
                    w.typeChar(
                        c, box,
                        box ? std::optional(std::min(caret, box->text().size())) : std::nullopt);
                    m.typed(c, field, caret);
                    break;
                }
                case 3: {
                    const auto& paste = pastes[pick(pastes.size())];
                    event = "paste";
                    if (pick(2) == 0) {
                        w.text1.setText(paste);
                        m.text1 = paste;
                        m.trim(m.text1);
                    } else {
                        w.text2.setText(paste);
                        m.text2 = paste;
                        m.trim(m.text2);
                    }
                    break;
                }
                default: {
                    // Half of the advances are under 3 s and half under 40 s, so both single waits
                    // and long runs occur.
                    const std::int64_t ms = pick(2) == 0 ? static_cast<std::int64_t>(pick(3000))
                                                         : static_cast<std::int64_t>(pick(40000));
                    event = "advance";
                    w.advance(ms);
                    m.advance(ms);
                    break;
                }
            }
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " " << event);
            // "Stopp" shows exactly while the timer runs.
            ASSERT_EQ(w.command2.caption() == texts::kStopp, w.timer1.enabled());
            ASSERT_EQ(w.timer1.enabled(), m.running);
            ASSERT_EQ(w.text1.text(), m.text1);
            ASSERT_EQ(w.text2.text(), m.text2);
            ASSERT_TRUE(w.text1.text().empty() || isNumeric(w.text1.text(), separator));
            ASSERT_TRUE(w.text2.text().empty() || isNumeric(w.text2.text(), separator));
            ASSERT_EQ(w.label1.caption(), m.label);
            ASSERT_EQ(w.form.key(), m.key);
            ASSERT_EQ(w.form.neuetasteArmed(), m.armed);
            ASSERT_EQ(w.command2.enabled(), m.keyChosen);
            ASSERT_EQ(w.keys.sent, m.sent);
            ASSERT_EQ(w.messages.told.size(), m.messages);
            if (!wasRunning && event != "Command2") {
                ASSERT_EQ(w.keys.sent.size(), sentBefore);  // nothing typed while stopped
            }
            if (w.timer1.enabled()) {
                const auto period = w.timer1.period();
                const auto interval = w.form.remaining();
                // Remaining waits of 10 s or more tick every 10000 ms. A shorter wait is the
                // period itself; for example, 25000 ms remaining runs at a 10000 ms period.
                ASSERT_TRUE((period == 10000 && interval >= 10000) ||
                            (period > 0 && period < 10000 && interval == period))
                    << period << " " << interval;
            }
        }
        totalKeys += w.keys.sent.size();
        totalMessages += w.messages.told.size();
    }
    // The sequences must reach the interesting states, not idle in "No key yet".
    EXPECT_GT(totalKeys, 1000U);
    // Totals over all 60 seeds of one separator.
    EXPECT_GT(totalMessages, 20U);
}

// The whole suite runs once with ',' and once with '.'.
INSTANTIATE_TEST_SUITE_P(Separators, Form1Property, ::testing::Values(u',', u'.'));

}  // namespace
}  // namespace tippomat
