#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/key_injector.h"

namespace tippomat::qt {

// Types characters into the window that has the X input focus, through the
// XTest extension, as a person would type them on the keyboard layout that is
// active at that moment.
//
// For each character the injector looks up a key and shift level in the
// current group of the live XKB keymap (re-read whenever the server reports a
// new keymap or a mapping change, checked before every key), and presses the
// modifier keys that level needs: Shift for an upper-case letter, Shift for a
// digit on a French layout, AltGr where a layout puts the character there.
// A character the layout has no key for (a Latin letter on a Cyrillic-only
// layout) is typed on a spare keycode that is mapped to it for the moment of
// the keystroke and restored a short while after the last use, once clients
// have had time to look it up.
//
// The user's own modifier state at the moment of sending, so that the chosen
// character still arrives:
// - Caps Lock (and any locked modifier that would change the key's level) is
//   unlocked for the keystroke and locked again right after it.
// - Latched modifiers (sticky keys) are cleared for the keystroke and latched
//   again after it, so they still apply to the user's next key.
// - Modifier keys held down (Shift, Ctrl, Alt, ...) are released for the
//   keystroke and pressed again right after it. Some X servers refuse to let
//   an XTest release end a key held on a physical keyboard; such a key is not
//   pressed again (it never went up), and the character then arrives with
//   that modifier.
// Press and release of every key go out in one flush, so no auto-repeat can
// start, and nothing waits for the target window to process them.
class XTestKeyInjector final : public KeyInjector {
public:
    // Opens a connection of its own to the display that Qt uses.
    XTestKeyInjector();
    ~XTestKeyInjector() override;
    XTestKeyInjector(const XTestKeyInjector&) = delete;
    XTestKeyInjector& operator=(const XTestKeyInjector&) = delete;

    // A message when the display or its XTest or XKB extension is missing.
    std::u16string open() override;
    std::u16string type(std::u16string_view text) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tippomat::qt
