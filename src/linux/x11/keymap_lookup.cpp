#include "linux/x11/keymap_lookup.h"

#include <algorithm>
#include <bit>

namespace tippomat::x11 {
namespace {

// The keysyms of the keys that shift a level (X11/keysymdef.h).
constexpr std::array<Keysym, 5> kLevelShiftKeysyms{
    0xFFE1,  // Shift_L
    0xFFE2,  // Shift_R
    0xFE03,  // ISO_Level3_Shift (AltGr)
    0xFE11,  // ISO_Level5_Shift
    0xFF7E,  // Mode_switch
};

// The keysyms of the keys that lock a modifier.
constexpr std::array<Keysym, 3> kLockKeysyms{
    0xFFE5,  // Caps_Lock
    0xFFE6,  // Shift_Lock
    0xFF7F,  // Num_Lock
};

bool isLevelShiftKeysym(Keysym keysym) {
    return std::find(kLevelShiftKeysyms.begin(), kLevelShiftKeysyms.end(), keysym) !=
           kLevelShiftKeysyms.end();
}

// Every modifier in `mods` can be held with a key for the keystroke; Lock
// never is (pressing Caps Lock would toggle it).
bool pressable(const Keymap& keymap, unsigned mods) {
    for (unsigned bit = 1; bit <= kRealModifiers; bit <<= 1U) {
        if ((mods & bit) != 0 && (bit == kLockMask || !levelShiftKey(keymap, bit))) {
            return false;
        }
    }
    return true;
}

// The fewest pressable modifiers that select `level` in this key type.
std::optional<unsigned> modsForLevel(const Keymap& keymap, const KeyType& type, int level) {
    if (level == 0) {
        return 0U;
    }
    std::optional<unsigned> best;
    for (const LevelEntry& entry : type.entries) {
        if (entry.level != level || !pressable(keymap, entry.mods)) {
            continue;
        }
        if (!best || std::popcount(entry.mods) < std::popcount(*best)) {
            best = entry.mods;
        }
    }
    return best;
}

}  // namespace

bool isLockKey(const Key& key) {
    if (key.modmap == 0 || key.groups.empty() || key.groups.front().symbols.empty()) {
        return false;
    }
    const Keysym first = key.groups.front().symbols.front();
    return std::find(kLockKeysyms.begin(), kLockKeysyms.end(), first) != kLockKeysyms.end();
}

int keyGroup(const Key& key, int group) {
    const int groups = static_cast<int>(key.groups.size());
    if (group < groups) {
        return group;
    }
    switch (key.outOfRange) {
        case OutOfRangeGroup::Redirect:
            return key.redirectGroup < groups ? key.redirectGroup : 0;
        case OutOfRangeGroup::Clamp:
            return groups - 1;
        case OutOfRangeGroup::Wrap:
            break;
    }
    return group % groups;
}

std::optional<Keycode> levelShiftKey(const Keymap& keymap, unsigned modifier) {
    for (int code = keymap.minKeycode; code <= keymap.maxKeycode; ++code) {
        const Key& key = keymap.keys.at(static_cast<std::size_t>(code));
        if ((key.modmap & modifier) == 0 || key.groups.empty() || key.groups[0].symbols.empty()) {
            continue;
        }
        if (isLevelShiftKeysym(key.groups[0].symbols[0])) {
            return static_cast<Keycode>(code);
        }
    }
    return std::nullopt;
}

std::optional<Stroke> findStroke(const Keymap& keymap, Keysym wanted, int group) {
    std::optional<Stroke> best;
    for (int code = keymap.minKeycode; code <= keymap.maxKeycode; ++code) {
        const Key& key = keymap.keys.at(static_cast<std::size_t>(code));
        if (key.groups.empty()) {
            continue;
        }
        const KeyGroup& keyGroupEntry = key.groups[static_cast<std::size_t>(keyGroup(key, group))];
        const KeyType& type = keymap.types.at(static_cast<std::size_t>(keyGroupEntry.type));
        for (std::size_t level = 0; level < keyGroupEntry.symbols.size(); ++level) {
            if (keyGroupEntry.symbols[level] != wanted) {
                continue;
            }
            const auto mods = modsForLevel(keymap, type, static_cast<int>(level));
            if (mods && (!best || std::popcount(*mods) < std::popcount(best->mods))) {
                best = Stroke{static_cast<Keycode>(code), *mods, type.mods};
            }
        }
    }
    return best;
}

std::optional<Keycode> freeKeycode(const Keymap& keymap, std::span<const Keycode> taken) {
    for (int code = keymap.maxKeycode; code >= keymap.minKeycode; --code) {
        const Key& key = keymap.keys.at(static_cast<std::size_t>(code));
        const auto keycode = static_cast<Keycode>(code);
        if (key.groups.empty() && key.modmap == 0 &&
            std::find(taken.begin(), taken.end(), keycode) == taken.end()) {
            return keycode;
        }
    }
    return std::nullopt;
}

std::array<Keysym, 2> spareSymbols(char32_t cp) {
    if (cp >= U'a' && cp <= U'z') {
        return {keysymFor(cp), keysymFor(cp - U'a' + U'A')};
    }
    if (cp >= U'A' && cp <= U'Z') {
        return {keysymFor(cp - U'A' + U'a'), keysymFor(cp)};
    }
    return {keysymFor(cp), keysymFor(cp)};
}

}  // namespace tippomat::x11
