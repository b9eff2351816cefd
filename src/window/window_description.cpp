/*
 * Holds the main window's layout as one compile-time table and derives from it the orders that
 * both front ends follow. Creation order sorts the visible controls by tab index. The tab order
 * keeps from that only the controls that can take the focus, and the first focus is the first
 * enabled tab stop. Static assertions tie the header's counts to the table, so a table edit that
 * leaves the counts stale does not compile.
 */
#include "window/window_description.h"

#include <algorithm>
#include <cmath>

#include "window/texts.h"

namespace tippomat {
namespace {

using enum ControlId;
using enum ControlKind;
using namespace texts;

// Tab indexes 0 to 9 each appear once among the visible controls, so creation order has no ties.
// The timer's -1 never enters any order, because it is filtered out first. Command2 starts
// disabled.
constexpr WindowDescription kForm1{
    .caption = kCaption,
    .clientWidthTwips = 5760,
    .clientHeightTwips = 2445,
    .keyPreview = true,
    .fixedDialogFrame = true,
    .centredOnScreen = true,
    .textFont = {.face = u"MS Sans Serif",
                 .points = 13.5,
                 .weight = 400,
                 .italic = false,
                 .underline = false,
                 .strikeout = false},
    .controls = {{
        {Label3, "Label3", Label, kEvery, {0, 240, 1215, 495}, 4, true, ControlFont::Text, true},
        {Text1, "Text1", TextBox, u"1", {1440, 240, 975, 495}, 2, true, ControlFont::Text, true},
        {Label6, "Label6", Label, kTo, {2520, 240, 615, 495}, 8, true, ControlFont::Text, true},
        {Text2, "Text2", TextBox, u"2", {3120, 240, 975, 495}, 9, true, ControlFont::Text, true},
        {Label2,
         "Label2",
         Label,
         kSeconds,
         {4080, 240, 1695, 495},
         3,
         true,
         ControlFont::Text,
         true},
        {Label5, "Label5", Label, kKey, {0, 840, 1455, 495}, 7, true, ControlFont::Text, true},
        {Label1,
         "Label1",
         Label,
         kNoKeyYet,
         {1560, 840, 2655, 495},
         0,
         true,
         ControlFont::Text,
         true},
        {Label4, "Label4", Label, kPress, {4320, 840, 1335, 375}, 5, true, ControlFont::Text, true},
        {Command1,
         "Command1",
         Button,
         kChooseKey,
         {0, 1320, 5775, 375},
         1,
         true,
         ControlFont::Dialog,
         true},
        {Command2,
         "Command2",
         Button,
         kStart,
         {240, 1800, 5295, 495},
         6,
         false,
         ControlFont::Dialog,
         true},
        {Timer1, "Timer1", Timer, u"", {0, 0, 0, 0}, -1, false, ControlFont::None, false},
    }},
};

// The same test marks the Win32 tab stops through takesFocus, so the tab stops and the WS_TABSTOP
// styles cannot disagree.
constexpr bool canTakeFocus(const ControlDescription& c) {
    return c.kind == TextBox || c.kind == Button;
}

// This works at compile time because kForm1 is constexpr and std::count_if is constexpr from C++20
// on.
template <typename Predicate>
constexpr std::size_t countControls(Predicate predicate) {
    return static_cast<std::size_t>(
        std::count_if(kForm1.controls.begin(), kForm1.controls.end(), predicate));
}

// Ten of the eleven entries are not the timer. creationOrder fills an array of exactly
// kVisibleControls, so a mismatch would overrun it or leave slots empty.
static_assert(countControls([](const ControlDescription& c) { return c.kind != Timer; }) ==
              kVisibleControls);
// The two text boxes and two buttons make the four slots that tabOrder fills.
static_assert(countControls(canTakeFocus) == kTabStops);
// This lets the find_if in firstFocus always find a match, so its dereference never reaches end().
static_assert(countControls([](const ControlDescription& c) {
                  return canTakeFocus(c) && c.enabled;
              }) > 0,
              "the window opens with the focus on a control");

}  // namespace

const WindowDescription& form1Description() { return kForm1; }

// Every ControlId has one entry in the table, so the search always matches and the dereference is
// in range.
const ControlDescription& controlDescription(ControlId id) {
    const auto& controls = kForm1.controls;
    return *std::find_if(controls.begin(), controls.end(),
                         [id](const ControlDescription& c) { return c.id == id; });
}

// Worked example from the table: Label1 (0), Command1 (1), Text1 (2), Label2, Label3, Label4,
// Command2 (6), Label5, Label6, Text2 (9).
std::array<ControlId, kVisibleControls> creationOrder() {
    // Pointers into kForm1 stay valid because the table has static storage.
    std::array<const ControlDescription*, kVisibleControls> visible{};
    auto next = visible.begin();
    for (const auto& c : kForm1.controls) {
        if (c.kind != Timer) {
            *next++ = &c;
        }
    }
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto* x, const auto* y) { return x->tabIndex < y->tabIndex; });
    std::array<ControlId, kVisibleControls> order{};
    std::transform(visible.begin(), visible.end(), order.begin(),
                   [](const auto* c) { return c->id; });
    return order;
}

bool takesFocus(ControlId id) { return canTakeFocus(controlDescription(id)); }

// Filtering the creation order above gives Command1, Text1, Command2, Text2.
std::array<ControlId, kTabStops> tabOrder() {
    std::array<ControlId, kTabStops> stops{};
    auto next = stops.begin();
    for (const ControlId id : creationOrder()) {
        if (takesFocus(id)) {
            *next++ = id;
        }
    }
    return stops;
}

// With the table as it stands, Command1 is the first tab stop and is enabled, so it gets the
// focus. A disabled stop, like Command2, is passed over.
ControlId firstFocus() {
    const auto stops = tabOrder();
    return *std::find_if(stops.begin(), stops.end(),
                         [](ControlId id) { return controlDescription(id).enabled; });
}

// The product is taken in double so it cannot overflow int. Example: 495 twips at 96 dpi give 33
// pixels, and at 120 dpi 41.25 rounds to 41.
int twipsToPixels(int twips, int dotsPerInch) {
    return static_cast<int>(std::lround(static_cast<double>(twips) * dotsPerInch / 1440.0));
}

}  // namespace tippomat
