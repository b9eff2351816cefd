#pragma once

#include <array>
#include <optional>
#include <span>

#include "keys/keysym.h"
#include "linux/x11/keymap.h"

namespace tippomat::x11 {

// The key that types a symbol, and the modifiers to hold for its level.
struct Stroke {
    Keycode key = 0;
    unsigned mods = 0;      // real modifiers that select the level
    unsigned typeMods = 0;  // every modifier the key's type looks at
    bool operator==(const Stroke&) const = default;
};

using tippomat::keysymFor;

// The group a key actually uses while the keyboard is in `group`.
[[nodiscard]] int keyGroup(const Key& key, int group);

// A key whose only job is to hold `modifier` (one real modifier bit) down
// for a shift level: Shift, AltGr (ISO_Level3_Shift), Level5 or Mode_switch.
[[nodiscard]] std::optional<Keycode> levelShiftKey(const Keymap& keymap, unsigned modifier);

// A key that locks the modifiers of its modifier map, XKB's LockMods action:
// Caps Lock, Shift Lock, Num Lock (told by the symbol of its first level).
[[nodiscard]] bool isLockKey(const Key& key);

// The key and level of `wanted` in `group` that need the fewest modifiers,
// among those whose modifiers have a level shift key to press (never Lock).
// None when the keymap has no such key.
[[nodiscard]] std::optional<Stroke> findStroke(const Keymap& keymap, Keysym wanted, int group);

// A keycode that types nothing and sets no modifier, as far from the real
// keys as possible (the highest), other than those in `taken`.
[[nodiscard]] std::optional<Keycode> freeKeycode(const Keymap& keymap,
                                                 std::span<const Keycode> taken);

// The two levels to give a spare key for `cp`: a Latin letter gets its
// lower and upper case, so that Shift works on it as on any letter key;
// anything else the same symbol on both.
[[nodiscard]] std::array<Keysym, 2> spareSymbols(char32_t cp);

}  // namespace tippomat::x11
