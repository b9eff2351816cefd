// The keymap look-up on the keymaps that setxkbmap gives for us, de, fr and
// ru (kept as text in keymaps/): which key and which modifiers type a
// character, what happens when the layout has none, and groups.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "keymap_text.h"
#include "linux/x11/keymap_lookup.h"

namespace tippomat::x11 {
namespace {

constexpr unsigned kShift = kShiftMask;
constexpr unsigned kAltGr = 0x80;  // Mod5, held by ISO_Level3_Shift
constexpr Keysym kIsoLevel3Shift = 0xFE03;

const Keymap& layout(const std::string& name) {
    static std::map<std::string, Keymap> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        std::ifstream file(std::string(KEYMAP_FIXTURES) + "/" + name + ".txt");
        std::string error;
        const auto keymap = readKeymapText(file, error);
        if (!keymap) {
            ADD_FAILURE() << name << ": " << error;
            return loaded[name];
        }
        found = loaded.emplace(name, *keymap).first;
    }
    return found->second;
}

struct Case {
    const char* layout;
    char32_t character;
    Keycode key;
    unsigned mods;
};

TEST(KeymapLookup, FindsTheKeyAndModifiersOfEachLayout) {
    const std::vector<Case> cases{
        {"us", U'a', 38, 0},      {"us", U'A', 38, kShift}, {"us", U'z', 52, 0},
        {"us", U'1', 10, 0},      {"us", U'!', 10, kShift}, {"us", U'0', 19, 0},
        {"de", U'z', 29, 0},      {"de", U'Z', 29, kShift}, {"de", U'y', 52, 0},
        {"de", U'7', 16, 0},      {"de", U'@', 24, kAltGr}, {"de", U'\u00FC', 34, 0},
        {"fr", U'a', 24, 0},      {"fr", U'q', 38, 0},      {"fr", U'M', 47, kShift},
        {"fr", U'1', 10, kShift}, {"fr", U'0', 19, kShift}, {"fr", U'@', 19, kAltGr},
        {"fr", U'\u00E9', 11, 0}, {"ru", U'5', 14, 0},      {"ru", U'0', 19, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " U+" +
                     std::to_string(static_cast<unsigned>(c.character)));
        const auto stroke = findStroke(layout(c.layout), keysymFor(c.character), 0);
        ASSERT_TRUE(stroke.has_value());
        EXPECT_EQ(stroke->key, c.key);
        EXPECT_EQ(stroke->mods, c.mods);
    }
}

TEST(KeymapLookup, LetterKeysLookAtCapsLockSoItCanBeLiftedForThem) {
    for (const char* name : {"us", "de", "fr"}) {
        const auto stroke = findStroke(layout(name), keysymFor(U'a'), 0);
        ASSERT_TRUE(stroke.has_value()) << name;
        EXPECT_NE(stroke->typeMods & kLockMask, 0U) << name;
    }
}

TEST(KeymapLookup, TheLevelShiftKeysAreModifierKeysOfTheLayout) {
    for (const char* name : {"us", "de", "fr", "ru"}) {
        const Keymap& keymap = layout(name);
        const auto shift = levelShiftKey(keymap, kShift);
        ASSERT_TRUE(shift.has_value()) << name;
        EXPECT_EQ(*shift, 50) << name;  // Shift_L
        const auto altGr = levelShiftKey(keymap, kAltGr);
        ASSERT_TRUE(altGr.has_value()) << name;
        EXPECT_EQ(keymap.keys.at(*altGr).groups.at(0).symbols.at(0), kIsoLevel3Shift) << name;
        EXPECT_FALSE(levelShiftKey(keymap, kLockMask).has_value()) << name << ": Caps Lock toggles";
    }
}

TEST(KeymapLookup, ALevelWhoseModifierNoKeyHoldsIsNotOffered) {
    // Without a key holding Mod5, AltGr's level cannot be typed; the
    // character then needs a spare key.
    Keymap keymap = layout("de");
    for (Key& key : keymap.keys) {
        if ((key.modmap & kAltGr) != 0) {
            key.modmap &= ~kAltGr;
        }
    }
    EXPECT_FALSE(findStroke(keymap, keysymFor(U'@'), 0).has_value());
    EXPECT_TRUE(findStroke(keymap, keysymFor(U'Q'), 0).has_value());
}

TEST(KeymapLookup, ALatinLetterOnRussianGoesOnTheHighestFreeKeycode) {
    Keymap keymap = layout("ru");
    EXPECT_FALSE(findStroke(keymap, keysymFor(U'a'), 0).has_value());

    const auto spare = freeKeycode(keymap, {});
    ASSERT_TRUE(spare.has_value());
    const Key& free = keymap.keys.at(*spare);
    EXPECT_TRUE(free.groups.empty());
    EXPECT_EQ(free.modmap, 0U);
    for (int code = *spare + 1; code <= keymap.maxKeycode; ++code) {
        EXPECT_FALSE(keymap.keys.at(static_cast<std::size_t>(code)).groups.empty()) << code;
    }
    const std::vector<Keycode> taken{*spare};
    const auto next = freeKeycode(keymap, taken);
    ASSERT_TRUE(next.has_value());
    EXPECT_LT(*next, *spare);

    // The spare key as the server then has it: both cases on a two-level
    // alphabetic type, so Shift gives the capital.
    std::size_t alphabetic = 0;
    while (alphabetic < keymap.types.size() &&
           !(keymap.types[alphabetic].mods == (kShift | kLockMask) &&
             keymap.types[alphabetic].levels == 2)) {
        ++alphabetic;
    }
    ASSERT_LT(alphabetic, keymap.types.size());
    const auto symbols = spareSymbols(U'a');
    keymap.keys.at(*spare).groups = {
        KeyGroup{static_cast<int>(alphabetic), {symbols[0], symbols[1]}}};
    EXPECT_EQ(findStroke(keymap, keysymFor(U'a'), 0), (Stroke{*spare, 0, kShift | kLockMask}));
    EXPECT_EQ(findStroke(keymap, keysymFor(U'A'), 0), (Stroke{*spare, kShift, kShift | kLockMask}));
}

TEST(KeymapLookup, SpareSymbolsGiveLettersBothCases) {
    EXPECT_EQ(spareSymbols(U'a'), (std::array<Keysym, 2>{0x61, 0x41}));
    EXPECT_EQ(spareSymbols(U'Q'), (std::array<Keysym, 2>{0x71, 0x51}));
    EXPECT_EQ(spareSymbols(U'5'), (std::array<Keysym, 2>{0x35, 0x35}));
    EXPECT_EQ(spareSymbols(U'\u0444'), (std::array<Keysym, 2>{0x1000444, 0x1000444}));
}

TEST(KeymapLookup, TheKeyboardGroupChoosesTheLayout) {
    // "us,ru": every key with the us group first and the ru group second.
    Keymap both = layout("us");
    const Keymap& ru = layout("ru");
    for (std::size_t code = 0; code < both.keys.size(); ++code) {
        Key& key = both.keys.at(code);
        if (!key.groups.empty() && !ru.keys.at(code).groups.empty()) {
            KeyGroup second = ru.keys.at(code).groups.front();
            // The same types in both fixtures' order, as one server gives them.
            ASSERT_EQ(both.types.at(static_cast<std::size_t>(second.type)).mods,
                      ru.types.at(static_cast<std::size_t>(second.type)).mods);
            key.groups.push_back(second);
        }
    }
    EXPECT_EQ(findStroke(both, keysymFor(U'a'), 0), findStroke(layout("us"), keysymFor(U'a'), 0));
    EXPECT_FALSE(findStroke(both, keysymFor(U'a'), 1).has_value());
    EXPECT_EQ(findStroke(both, 0x6C6, 1)->key, 38);  // Cyrillic_ef on the A key
    // A keyboard group beyond a key's groups wraps, clamps or is redirected.
    Key key;
    key.groups.resize(2);
    EXPECT_EQ(keyGroup(key, 3), 1);
    key.outOfRange = OutOfRangeGroup::Clamp;
    EXPECT_EQ(keyGroup(key, 2), 1);
    key.outOfRange = OutOfRangeGroup::Redirect;
    key.redirectGroup = 0;
    EXPECT_EQ(keyGroup(key, 3), 0);
}

}  // namespace
}  // namespace tippomat::x11
