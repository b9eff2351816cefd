// The bound fields keep only empty or numeric text.

#include "window/bound_trimming.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/sim_runtime.h"

namespace tippomat {
namespace {

using sim::SimWindow;

std::string narrow(std::u16string_view s) { return {s.begin(), s.end()}; }

TEST(BoundTrimming, TypedAndPastedTexts) {
    struct Case {
        std::u16string start;
        char16_t typed;
        std::size_t caret;
        std::u16string after;
    };
    const Case typed[] = {
        {u"12", u'x', 2, u"12"},                        // at the end
        {u"12", u'x', 1, u"1"},                         // in the middle: the 2 behind it goes too
        {u"12", u'x', 0, u""},                          // in front
        {u"", u'x', 0, u""},      {u"", u'-', 0, u""},  // a lone sign
        {u"", u',', 0, u""},                            // a lone separator
        {u"1", u',', 1, u"1,"},                         // kept: "1,5" can be typed
        {u"1,", u'5', 2, u"1,5"}, {u"1,5", u',', 3, u"1,5"}, {u"12", u'-', 1, u"1"},
    };
    for (const auto& c : typed) {
        SimWindow w(u',');
        w.text1.setText(c.start);
        w.typeChar(c.typed, &w.text1, c.caret);
        EXPECT_EQ(w.text1.text(), c.after) << narrow(c.start) << " + " << char(c.typed);
        EXPECT_LE(w.text1.deepest, 2);
    }
    const std::pair<std::u16string, std::u16string> pasted[] = {
        {u"1a2b", u"1"},
        {u"2,5", u"2,5"},
        {u"", u""},
        {u"x" + std::u16string(100000, u'1'), u""},
        {u"-3,25", u"-3,25"},
        {u"1.5", u"1"},
        {u"\u0661\u0662", u""},
        {u"7\u200f8", u"7"},
    };
    for (const auto& [paste, after] : pasted) {
        SimWindow w(u',');
        w.text2.setText(paste);
        EXPECT_EQ(w.text2.text(), after) << narrow(paste.substr(0, 20));
        EXPECT_LE(w.text2.deepest, 2);
    }
}

TEST(BoundTrimming, TenMegabytesAreTrimmedInMilliseconds) {
    const std::u16string half(5'000'000, u'7');
    const std::u16string texts[] = {half + u"x" + half, u"x" + half + half};
    for (const auto& text : texts) {
        SimWindow w;
        const auto t0 = std::chrono::steady_clock::now();
        w.text1.setText(text);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_TRUE(w.text1.text().empty() || w.text1.text().size() == 308);
        EXPECT_LE(w.text1.deepest, 2);
        // Generous for sanitizers and a busy machine; the benchmark measures it.
        EXPECT_LT(took, std::chrono::seconds(5));
    }
}

}  // namespace
}  // namespace tippomat
