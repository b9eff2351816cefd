#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "window/window_description.h"

namespace tippomat {

// What assistive technology (a screen reader, speech control) is told about
// the window beyond what it shows. Both front ends hand these to their
// desktop's accessibility interface; nothing here changes what is drawn.

// The name a control is announced by, given the text it shows now; nothing
// when the shown text is the name (labels, buttons). The bound fields say
// what goes in them; the key label names the chosen key without the quotes
// around it.
[[nodiscard]] std::optional<std::u16string> accessibleName(ControlId id,
                                                           std::u16string_view shownText);

// The longer text read after the name and role; empty when there is none.
// The bound fields get the sentence they stand in.
[[nodiscard]] std::u16string_view accessibleDescription(ControlId id);

// The label that names the control as the window shows it, when the control
// is a text of its own that a label beside it explains: the key label is
// labelled by "Taste".
[[nodiscard]] std::optional<ControlId> labelledBy(ControlId id);
// The other way round: the control this label labels.
[[nodiscard]] std::optional<ControlId> labelFor(ControlId id);

// The visible controls in the order the window reads as a sentence, left to
// right and top to bottom: "Alle" Text1 "bis" Text2 "Sekunden", "Taste"
// Label1 "drücken.", then the two buttons. Screen readers walk the window in
// this order; the tab order and the creation order stay as they are.
[[nodiscard]] std::array<ControlId, kVisibleControls> readingOrder();

}  // namespace tippomat
