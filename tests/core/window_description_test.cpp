// The window as data: what the front ends build.

#include "window/window_description.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/form1_wiring.h"

namespace tippomat {
namespace {

TEST(WindowDescription, PixelsAt96DpiAndScaling) {
    const auto& description = form1Description();
    EXPECT_EQ(twipsToPixels(description.clientWidthTwips, 96), 384);
    EXPECT_EQ(twipsToPixels(description.clientHeightTwips, 96), 163);
    struct Pixels {
        ControlId id;
        int left, top, width, height;
    };
    const Pixels expected[] = {
        {ControlId::Label3, 0, 16, 81, 33},    {ControlId::Text1, 96, 16, 65, 33},
        {ControlId::Label6, 168, 16, 41, 33},  {ControlId::Text2, 208, 16, 65, 33},
        {ControlId::Label2, 272, 16, 113, 33}, {ControlId::Label5, 0, 56, 97, 33},
        {ControlId::Label1, 104, 56, 177, 33}, {ControlId::Label4, 288, 56, 89, 25},
        {ControlId::Command1, 0, 88, 385, 25}, {ControlId::Command2, 16, 120, 353, 33},
    };
    for (const auto& p : expected) {
        const auto& t = controlDescription(p.id).twips;
        EXPECT_EQ(twipsToPixels(t.left, 96), p.left) << controlDescription(p.id).name;
        EXPECT_EQ(twipsToPixels(t.top, 96), p.top);
        EXPECT_EQ(twipsToPixels(t.width, 96), p.width);
        EXPECT_EQ(twipsToPixels(t.height, 96), p.height);
    }
    EXPECT_EQ(twipsToPixels(description.clientWidthTwips, 144), 576);
}

// What both front ends follow when they assemble the window.
TEST(WindowDescription, CreationOrderTabOrderAndFirstFocus) {
    using enum ControlId;
    // By tab index, the labels in their places.
    EXPECT_EQ(creationOrder(), (std::array{Label1, Command1, Text1, Label2, Label3, Label4,
                                           Command2, Label5, Label6, Text2}));
    EXPECT_EQ(tabOrder(), (std::array{Command1, Text1, Command2, Text2}));
    for (const auto& c : form1Description().controls) {
        EXPECT_EQ(takesFocus(c.id), c.kind == ControlKind::TextBox || c.kind == ControlKind::Button)
            << c.name;
    }
    // Windows derives its tab order from the creation order (the z-order):
    // the tab stops must come in the same order there.
    std::vector<ControlId> stopsInCreationOrder;
    for (const ControlId id : creationOrder()) {
        if (takesFocus(id)) stopsInCreationOrder.push_back(id);
    }
    const auto stops = tabOrder();
    EXPECT_EQ(stopsInCreationOrder, std::vector<ControlId>(stops.begin(), stops.end()));
    // Command2 starts disabled; the first tab stop, Command1, is enabled.
    EXPECT_EQ(firstFocus(), Command1);
    EXPECT_TRUE(controlDescription(firstFocus()).enabled);
}

TEST(WindowDescription, EveryWireStartsAtAControlThatRaisesIt) {
    for (const Wire& wire : kForm1Wiring) {
        const ControlKind kind = controlDescription(wire.source).kind;
        switch (wire.notification) {
            case Notification::Click:
                EXPECT_EQ(kind, ControlKind::Button);
                break;
            case Notification::Change:
                EXPECT_EQ(kind, ControlKind::TextBox);
                break;
            case Notification::Tick:
                EXPECT_EQ(kind, ControlKind::Timer);
                break;
        }
    }
}

}  // namespace
}  // namespace tippomat
