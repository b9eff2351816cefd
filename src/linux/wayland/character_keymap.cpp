#include "linux/wayland/character_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace tippomat::wayland {
namespace {

// XKB key codes are evdev codes plus 8; code 8 is the lowest a keymap may use
// and evdev 0 means "reserved", so the first key is 9.
constexpr std::uint32_t firstXkbKeycode = 9;
constexpr std::uint32_t lastXkbKeycode = 255;
constexpr std::uint32_t evdevOffset = 8;

struct ContextFree {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapFree {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};
struct StringFree {
    void operator()(char* s) const { std::free(s); }  // NOLINT(cppcoreguidelines-no-malloc)
};

// The keysym's name as the keymap's symbols section spells it.
std::string keysymName(char32_t character) {
    const xkb_keysym_t sym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(character));
    std::array<char, 64> name{};
    if (sym == XKB_KEY_NoSymbol || xkb_keysym_get_name(sym, name.data(), name.size()) <= 0) {
        return {};
    }
    return name.data();
}

}  // namespace

CharacterKeymap::CharacterKeymap() {
    for (char32_t c = U' '; c <= U'~'; ++c) {
        characters_.push_back(c);
    }
}

bool CharacterKeymap::add(char32_t character) {
    if (key(character)) {
        return true;
    }
    if (keysymName(character).empty() || firstXkbKeycode + characters_.size() > lastXkbKeycode) {
        return false;
    }
    characters_.push_back(character);
    return true;
}

std::optional<std::uint32_t> CharacterKeymap::key(char32_t character) const {
    const auto found = std::find(characters_.begin(), characters_.end(), character);
    if (found == characters_.end()) {
        return std::nullopt;
    }
    return firstXkbKeycode + static_cast<std::uint32_t>(found - characters_.begin()) - evdevOffset;
}

std::string CharacterKeymap::text() const {
    // One level and one group: no modifier or layout switch changes what a
    // key types. The type names Shift and Lock and maps both to that level,
    // so a receiving window counts them as used by the key: with Caps Lock
    // shown to it, it does not capitalise the letter on its own. The usual
    // types and modifier rules come along from the XKB data: XWayland passes
    // the keymap on to X11 programs and takes none without them (its keys
    // would keep the previous keymap's meaning).
    std::string source =
        "xkb_keymap {\n"
        "  xkb_keycodes \"tippomat\" {\n"
        "    minimum = 8;\n"
        "    maximum = 255;\n";
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        source +=
            "    <K" + std::to_string(i) + "> = " + std::to_string(firstXkbKeycode + i) + ";\n";
    }
    source +=
        "  };\n"
        "  xkb_types \"tippomat\" {\n"
        "    include \"complete\"\n"
        "    type \"CHARACTER\" {\n"
        "      modifiers = Shift+Lock;\n"
        "      level_name[Level1] = \"Character\";\n"
        "    };\n"
        "  };\n"
        "  xkb_compatibility \"tippomat\" {\n"
        "    include \"complete\"\n"
        "  };\n"
        "  xkb_symbols \"tippomat\" {\n";
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        source += "    key <K" + std::to_string(i) + "> { type = \"CHARACTER\", [ " +
                  keysymName(characters_[i]) + " ] };\n";
    }
    source +=
        "  };\n"
        "};\n";

    const std::unique_ptr<xkb_context, ContextFree> context(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context) {
        return {};
    }
    const std::unique_ptr<xkb_keymap, KeymapFree> keymap(xkb_keymap_new_from_string(
        context.get(), source.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        return {};
    }
    const std::unique_ptr<char, StringFree> written(
        xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1));
    return written ? std::string(written.get()) : std::string();
}

}  // namespace tippomat::wayland
