#include "window/accessible_texts.h"

#include <algorithm>

#include "window/texts.h"

namespace tippomat {

std::optional<std::u16string> accessibleName(ControlId id, std::u16string_view shownText) {
    switch (id) {
        case ControlId::Text1:
            return std::u16string(texts::kFirstBoundName);
        case ControlId::Text2:
            return std::u16string(texts::kSecondBoundName);
        case ControlId::Label1:
            // "'K'" names the key K; a caption without the quotes (the prompt
            // while a key is awaited) is read as it stands.
            if (shownText.size() >= 2 && shownText.front() == u'\'' && shownText.back() == u'\'') {
                shownText = shownText.substr(1, shownText.size() - 2);
            }
            return std::u16string(shownText);
        default:
            return std::nullopt;
    }
}

std::u16string_view accessibleDescription(ControlId id) {
    switch (id) {
        case ControlId::Text1:
        case ControlId::Text2:
            return texts::kBoundsDescription;
        default:
            return {};
    }
}

std::optional<ControlId> labelledBy(ControlId id) {
    if (id == ControlId::Label1) {
        return ControlId::Label5;
    }
    return std::nullopt;
}

std::optional<ControlId> labelFor(ControlId id) {
    if (id == ControlId::Label5) {
        return ControlId::Label1;
    }
    return std::nullopt;
}

std::array<ControlId, kVisibleControls> readingOrder() {
    // Row by row from the top, each row from the left: the rows' controls
    // share their top edge.
    std::array<ControlId, kVisibleControls> order = creationOrder();
    std::stable_sort(order.begin(), order.end(), [](ControlId a, ControlId b) {
        const TwipsRect& x = controlDescription(a).twips;
        const TwipsRect& y = controlDescription(b).twips;
        return x.top != y.top ? x.top < y.top : x.left < y.left;
    });
    return order;
}

}  // namespace tippomat
