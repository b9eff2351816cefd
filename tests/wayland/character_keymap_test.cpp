// The virtual keyboard's own keymap, read back the way a receiving window
// reads it: each character's key types exactly that character, with no
// modifier, and stays so as characters are added.
#include "linux/wayland/character_keymap.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <memory>
#include <string>

namespace tippomat::wayland {
namespace {

// What a window with this keymap makes of the key of each character.
class Reader {
public:
    explicit Reader(const std::string& text)
        : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref),
          keymap_(
              xkb_keymap_new_from_string(context_.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                         XKB_KEYMAP_COMPILE_NO_FLAGS),
              xkb_keymap_unref),
          state_(keymap_ ? xkb_state_new(keymap_.get()) : nullptr, xkb_state_unref) {}

    [[nodiscard]] bool valid() const { return state_ != nullptr; }

    // The UTF-8 text of a key press with the given locked modifiers.
    std::string typed(std::uint32_t evdevKey, const char* lockedModifier = nullptr) {
        xkb_mod_mask_t locked = 0;
        if (lockedModifier != nullptr) {
            const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap_.get(), lockedModifier);
            if (index != XKB_MOD_INVALID) {
                locked = xkb_mod_mask_t{1} << index;
            }
        }
        xkb_state_update_mask(state_.get(), 0, 0, locked, 0, 0, 0);
        std::array<char, 16> out{};
        xkb_state_key_get_utf8(state_.get(), evdevKey + 8, out.data(), out.size());
        return out.data();
    }

private:
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context_;
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap_;
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state_;
};

TEST(CharacterKeymap, EveryPrintableAsciiCharacterHasAKeyThatTypesIt) {
    const CharacterKeymap keymap;
    Reader reader(keymap.text());
    ASSERT_TRUE(reader.valid());
    for (char32_t c = U' '; c <= U'~'; ++c) {
        const auto key = keymap.key(c);
        ASSERT_TRUE(key.has_value()) << static_cast<int>(c);
        EXPECT_EQ(reader.typed(*key), std::string(1, static_cast<char>(c))) << static_cast<int>(c);
    }
}

TEST(CharacterKeymap, ModifiersShownToTheWindowChangeNothing) {
    // The compositor keeps a modifier state per keyboard, but should a window
    // be handed Caps Lock or Shift with these keys, the character stays.
    const CharacterKeymap keymap;
    Reader reader(keymap.text());
    ASSERT_TRUE(reader.valid());
    for (const char* modifier : {XKB_MOD_NAME_CAPS, XKB_MOD_NAME_SHIFT}) {
        for (const char c : {'a', 'Z', '7'}) {
            EXPECT_EQ(reader.typed(*keymap.key(static_cast<char32_t>(c)), modifier),
                      std::string(1, c))
                << modifier << " " << c;
        }
    }
}

TEST(CharacterKeymap, AddedCharactersGetKeysAndTheOthersKeepTheirs) {
    CharacterKeymap keymap;
    const auto a = keymap.key(U'a');
    EXPECT_FALSE(keymap.key(U'ä').has_value());
    ASSERT_TRUE(keymap.add(U'ä'));
    ASSERT_TRUE(keymap.add(U'€'));
    ASSERT_TRUE(keymap.add(U'ä'));  // already there
    EXPECT_EQ(keymap.key(U'a'), a);
    Reader reader(keymap.text());
    ASSERT_TRUE(reader.valid());
    EXPECT_EQ(reader.typed(*keymap.key(U'ä')), "ä");
    EXPECT_EQ(reader.typed(*keymap.key(U'€')), "€");
    EXPECT_EQ(reader.typed(*a), "a");
}

TEST(CharacterKeymap, RefusesCharactersOnceEveryKeyIsTaken) {
    CharacterKeymap keymap;
    char32_t c = U'\u0400';  // Cyrillic, all with keysyms
    while (keymap.add(c)) {
        ++c;
    }
    // XKB key codes 9 to 255: 247 keys, 95 of them ASCII.
    EXPECT_EQ(c - U'\u0400', 247 - 95);
    EXPECT_TRUE(Reader(keymap.text()).valid());
    EXPECT_FALSE(keymap.key(c).has_value());
}

}  // namespace
}  // namespace tippomat::wayland
