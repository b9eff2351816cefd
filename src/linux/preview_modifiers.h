#pragma once

#include <Qt>

namespace tippomat::qt {

// Whether a key pressed with these modifiers held types a character that the
// key preview should see. With Ctrl, Alt or Super (Meta) held the key is a
// shortcut, not typing, however its text reads; the Windows desktop never
// makes a character of those either. AltGr (Qt's group switch on X11) and
// Shift choose among the characters a key types, and keep them.
[[nodiscard]] constexpr bool typesCharacter(Qt::KeyboardModifiers held) {
    return !(held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace tippomat::qt
