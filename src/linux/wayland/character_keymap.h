#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tippomat::wayland {

// A keyboard description of the program's own for a virtual keyboard: every
// character it holds sits alone on a key of its own, at the first level, so
// that the key types exactly that character with no modifier, whatever layout
// the user has chosen for the real keyboard.
class CharacterKeymap {
public:
    // The printable ASCII characters, the ones the program types.
    CharacterKeymap();

    // Gives the character a key when it has none. False when every key of
    // the description is taken.
    bool add(char32_t character);

    // The Wayland key code (evdev numbering) that types the character.
    [[nodiscard]] std::optional<std::uint32_t> key(char32_t character) const;

    // The description in the XKB text format (wl_keyboard format XKB_V1),
    // compiled and written out by libxkbcommon with the XKB data's standard
    // types and modifier rules, so it stands alone and is known to be valid;
    // empty when it does not compile.
    [[nodiscard]] std::string text() const;

private:
    std::vector<char32_t> characters_;  // key code 9 + index
};

}  // namespace tippomat::wayland
