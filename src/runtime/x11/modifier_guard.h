#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "runtime/x11/keymap.h"

namespace tippomat::x11 {

// The keyboard's modifier state as the server last reported it.
struct KeyboardState {
    unsigned baseMods = 0;
    unsigned latchedMods = 0;
    unsigned lockedMods = 0;
    int group = 0;
};

// Gets the user's own modifiers out of the way of one keystroke, for as long
// as the guard lives, so that the chosen character arrives as itself:
// - modifier keys held down (Shift, Ctrl, Alt, ...) are released, and
//   pressed again when the guard ends; a key that an XTest release could not
//   lift (some servers refuse it for a physically held key) is left alone;
// - Caps Lock and any locked modifier that the key's type looks at are
//   unlocked, and locked again at the end;
// - latched modifiers (sticky keys) are cleared, and latched again at the end,
//   so that they still apply to the user's next key.
// The requests are queued on the connection, not flushed.
class ModifierGuard {
public:
    ModifierGuard(Display* display, const Keymap& keymap, const KeyboardState& state,
                  unsigned typeMods);
    ~ModifierGuard();
    ModifierGuard(const ModifierGuard&) = delete;
    ModifierGuard& operator=(const ModifierGuard&) = delete;

private:
    Display* display_;
    std::vector<KeyCode> released_;
    unsigned unlocked_ = 0;
    unsigned unlatched_ = 0;
};

}  // namespace tippomat::x11
