#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "linux/x11/keymap.h"

namespace tippomat::keyguard {
class KeyGuardLink;
}

namespace tippomat::x11 {

// Keycodes that type nothing, lent to characters the layout has no key for
// (a Latin letter on a Cyrillic-only layout): each gets the character's
// symbols until restore() gives it back empty. Every mapping change reaches
// the server before the call returns; clients then see a MappingNotify. A
// key guard, when given, is told of a keycode before it is lent and once
// every one is given back.
class SpareKeycodes {
public:
    explicit SpareKeycodes(Display* display, keyguard::KeyGuardLink* guard = nullptr)
        : display_(display), guard_(guard) {}
    ~SpareKeycodes() { restore(); }
    SpareKeycodes(const SpareKeycodes&) = delete;
    SpareKeycodes& operator=(const SpareKeycodes&) = delete;

    // Maps a free keycode of `keymap` to `cp`; none when every keycode is
    // in use. The keymap is stale afterwards.
    std::optional<Keycode> map(const Keymap& keymap, char32_t cp);
    [[nodiscard]] bool lent(Keycode key) const;
    // Gives every lent keycode back; true when there were any (the keymap
    // is stale then).
    bool restore();

private:
    Display* display_;
    keyguard::KeyGuardLink* guard_;
    std::vector<Keycode> lent_;
};

}  // namespace tippomat::x11
