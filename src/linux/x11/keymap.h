#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tippomat::x11 {

// A plain copy of an XKB keymap: what a client needs to find the key and the
// modifiers that type a symbol. Read from the X server by readXkbKeymap(), or
// written down by hand; nothing here talks to a server.

using Keysym = std::uint32_t;
using Keycode = std::uint8_t;

// The real modifiers of the core protocol, one bit each.
inline constexpr unsigned kShiftMask = 1U << 0U;
inline constexpr unsigned kLockMask = 1U << 1U;
inline constexpr unsigned kRealModifiers = 0xFFU;

// With exactly `mods` down (of those its type looks at), a key gives `level`.
struct LevelEntry {
    unsigned mods = 0;
    int level = 0;
    bool operator==(const LevelEntry&) const = default;
};

// How the modifiers choose a key's level; level 0 when no entry matches.
struct KeyType {
    unsigned mods = 0;  // every modifier this type looks at
    int levels = 1;
    std::vector<LevelEntry> entries;  // the active ones
    bool operator==(const KeyType&) const = default;
};

struct KeyGroup {
    int type = 0;                 // index into Keymap::types
    std::vector<Keysym> symbols;  // one per level of the type
    bool operator==(const KeyGroup&) const = default;
};

// Which of its groups a key uses when the keyboard's group is beyond them.
enum class OutOfRangeGroup { Wrap, Clamp, Redirect };

struct Key {
    unsigned modmap = 0;           // the real modifiers this key sets while it is down
    std::vector<KeyGroup> groups;  // none: the keycode types nothing
    OutOfRangeGroup outOfRange = OutOfRangeGroup::Wrap;
    int redirectGroup = 0;  // for OutOfRangeGroup::Redirect
    bool operator==(const Key&) const = default;
};

struct Keymap {
    int minKeycode = 8;
    int maxKeycode = 255;
    std::vector<KeyType> types;
    std::array<Key, 256> keys{};  // by keycode
    bool operator==(const Keymap&) const = default;
};

}  // namespace tippomat::x11
