#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tippomat {

// The main window as data. Front ends build their native window from this
// and nothing else, so both desktops show the same window.

enum class ControlId {
    Label3,
    Text1,
    Label6,
    Text2,
    Label2,
    Label5,
    Label1,
    Label4,
    Command1,
    Command2,
    Timer1,
};

enum class ControlKind { Label, TextBox, Button, Timer };

// Which font a control uses: the window's text font (see WindowDescription)
// or the platform's default dialog font.
enum class ControlFont { Text, Dialog, None };

// A rectangle in twips, measured from the top-left corner of the client area.
// 1440 twips make an inch: 15 twips a pixel at 96 dpi.
struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

struct ControlDescription {
    ControlId id;
    std::string_view name;
    ControlKind kind;
    std::u16string_view text;  // initial text or caption
    TwipsRect twips;           // all zero for the timer, which is not visible
    int tabIndex;              // -1 for the timer
    bool enabled;
    ControlFont font;
    bool centred;  // text centred horizontally in its box
};

struct FontDescription {
    std::u16string_view face;
    double points;
    int weight;
    bool italic;
    bool underline;
    bool strikeout;
};

struct WindowDescription {
    std::u16string_view caption;
    int clientWidthTwips;
    int clientHeightTwips;
    bool keyPreview;
    bool fixedDialogFrame;  // not resizable, no minimize or maximize, close kept
    bool centredOnScreen;
    FontDescription textFont;  // labels and text boxes
    std::array<ControlDescription, 11> controls;
};

[[nodiscard]] const WindowDescription& form1Description();

// The description of one control of the window.
[[nodiscard]] const ControlDescription& controlDescription(ControlId id);

// How the window is assembled. Both front ends follow these, so that both
// desktops create, chain and focus the controls alike.

inline constexpr std::size_t kVisibleControls = 10;
inline constexpr std::size_t kTabStops = 4;

// The visible controls in the order they are created: by tab index, the
// labels in their places. Native toolkits walk the focus in creation order
// (the z-order on Windows), so the tab order follows from it.
[[nodiscard]] std::array<ControlId, kVisibleControls> creationOrder();

// Whether the control can take the focus: text boxes and buttons, never a
// label or the timer.
[[nodiscard]] bool takesFocus(ControlId id);

// The controls that can take the focus, in tab order: the tab stops. Tab and
// Shift+Tab pass over one that is disabled.
[[nodiscard]] std::array<ControlId, kTabStops> tabOrder();

// The control that has the focus when the window opens: the first tab stop
// that is enabled then.
[[nodiscard]] ControlId firstFocus();

// Twips to device pixels at the given dots per inch, to the nearest pixel.
[[nodiscard]] int twipsToPixels(int twips, int dotsPerInch);

}  // namespace tippomat
