// The parts of the X11 keystroke path that change the server's state, on a
// real X server: the modifier guard and the spare keycodes.
// GoogleTest before X11: the X headers define None, Bool, ... as macros.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "linux/x11/keymap_lookup.h"
#include "linux/x11/modifier_guard.h"
#include "linux/x11/spare_keycodes.h"
#include "linux/x11/xkb_keymap_reader.h"

namespace tippomat::x11 {
namespace {

constexpr unsigned kNumLock = Mod2Mask;
constexpr KeyCode kShiftL = 50;  // evdev
constexpr KeyCode kCapsLock = 66;
constexpr KeyCode kA = 38;

class X11Parts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("setxkbmap us"), 0);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ != nullptr) {
            XkbLockModifiers(display_, XkbUseCoreKbd, kRealModifiers, 0);
            XkbLatchModifiers(display_, XkbUseCoreKbd, kRealModifiers, 0);
            XTestFakeKeyEvent(display_, kShiftL, False, CurrentTime);
            XCloseDisplay(display_);
        }
    }

    KeyboardState state() {
        XSync(display_, False);
        XkbStateRec s{};
        XkbGetState(display_, XkbUseCoreKbd, &s);
        return {s.base_mods, s.latched_mods, s.locked_mods, s.group};
    }

    bool down(KeyCode key) {
        std::array<char, 32> bits{};
        XQueryKeymap(display_, bits.data());
        return ((static_cast<unsigned char>(bits.at(key / 8U)) >> (key % 8U)) & 1U) != 0;
    }

    Display* display_ = nullptr;
};

TEST_F(X11Parts, TheGuardLiftsLocksAndLatchesTheKeyLooksAtAndPutsThemBack) {
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask | kNumLock, LockMask | kNumLock);
    XkbLatchModifiers(display_, XkbUseCoreKbd, ShiftMask, ShiftMask);
    const KeyboardState before = state();
    ASSERT_EQ(before.lockedMods, LockMask | kNumLock);
    ASSERT_EQ(before.latchedMods, ShiftMask);
    const auto keymap = readXkbKeymap(display_);
    ASSERT_TRUE(keymap.has_value());
    {
        // A letter key's type looks at Shift and Lock, not at Num Lock.
        const ModifierGuard guard(display_, KeySources::query(display_), *keymap, before,
                                  ShiftMask | LockMask, {});
        const KeyboardState during = state();
        EXPECT_EQ(during.lockedMods, kNumLock);
        EXPECT_EQ(during.latchedMods, 0U);
    }
    const KeyboardState after = state();
    EXPECT_EQ(after.lockedMods, LockMask | kNumLock);
    EXPECT_EQ(after.latchedMods, ShiftMask);
}

TEST_F(X11Parts, TheGuardLetsAHeldModifierKeyUpAndPressesItAgain) {
    XTestFakeKeyEvent(display_, kShiftL, True, CurrentTime);
    const KeyboardState before = state();
    ASSERT_EQ(before.baseMods, ShiftMask);
    const auto keymap = readXkbKeymap(display_);
    ASSERT_TRUE(keymap.has_value());
    {
        const ModifierGuard guard(display_, KeySources::query(display_), *keymap, before, 0, {});
        EXPECT_FALSE(down(kShiftL));
        EXPECT_EQ(state().baseMods, 0U);
    }
    EXPECT_TRUE(down(kShiftL));
    EXPECT_EQ(state().baseMods, ShiftMask);
}

// The user's own key presses, on a connection of their own, as another
// client (a remote desktop server, an on-screen keyboard, xdotool) types them.
class UserKeys {
public:
    UserKeys() : display_(XOpenDisplay(nullptr)) {}
    ~UserKeys() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    UserKeys(const UserKeys&) = delete;
    UserKeys& operator=(const UserKeys&) = delete;
    void key(KeyCode key, bool down) {
        XTestFakeKeyEvent(display_, key, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    // As a program does it, without a key.
    void lock(unsigned mods, bool on) {
        XkbLockModifiers(display_, XkbUseCoreKbd, mods, on ? mods : 0);
        XSync(display_, False);
    }

private:
    Display* display_;
};

// The user holds Shift when the guard lets it up, and lets go of it, or
// presses it again, before the guard ends: afterwards it is down exactly
// when the user still holds it. Also when the guard holds the same key for
// the character's level itself.
TEST_F(X11Parts, TheGuardPressesAgainOnlyWhatTheUserStillHolds) {
    struct Case {
        const char* what;
        std::vector<Keycode> guardKeys;
        std::vector<bool> userDuringGuard;  // true: the user presses Shift, false: lets it go
        bool downAfter;
    };
    const std::vector<Case> cases = {
        {"held throughout", {}, {}, true},
        {"let go during the guard", {}, {false}, false},
        {"let go and pressed again", {}, {false, true}, true},
        {"the level's Shift held throughout", {kShiftL}, {}, true},
        {"let go while the level's Shift is down", {kShiftL}, {false}, false},
    };
    UserKeys user;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user.key(kShiftL, true);
        const KeyboardState before = state();
        ASSERT_EQ(before.baseMods, ShiftMask);
        const auto keymap = readXkbKeymap(display_);
        ASSERT_TRUE(keymap.has_value());
        {
            const ModifierGuard guard(display_, KeySources::query(display_), *keymap, before, 0,
                                      c.guardKeys);
            EXPECT_EQ(down(kShiftL), !c.guardKeys.empty());
            for (const bool down : c.userDuringGuard) {
                user.key(kShiftL, down);
            }
        }
        EXPECT_EQ(down(kShiftL), c.downAfter);
        // The user's release after the guard lets it up.
        user.key(kShiftL, false);
        EXPECT_FALSE(down(kShiftL));
    }
}

// Caps Lock on, unlocked by the guard for its keys: the user's own Caps Lock
// key meanwhile counts as the user meant it, also when it was held at the
// start; a lock another program set meanwhile stays as it set it.
TEST_F(X11Parts, CapsLockEndsAsTheUserLeftIt) {
    struct Step {
        bool program;  // false: the user's Caps Lock key; true: a program's lock request
        bool down;     // pressed (locked) or let go (unlocked)
    };
    struct Case {
        const char* what;
        bool heldAtStart;
        std::vector<Step> during;
        bool lockedAfter;  // once the user's Caps Lock is up
    };
    const std::vector<Case> cases = {
        {"untouched", false, {}, true},
        {"a tap", false, {{false, true}, {false, false}}, false},
        {"pressed, let go after the end", false, {{false, true}}, false},
        {"held at the start, let go", true, {{false, false}}, false},
        {"held at the start and throughout", true, {}, false},
        {"held at the start, let go, then a program locks it",
         true,
         {{false, false}, {true, true}},
         true},
    };
    UserKeys user;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user.lock(LockMask, true);
        if (c.heldAtStart) {
            user.key(kCapsLock, true);  // on a locked Caps Lock: to turn it off
        }
        const KeyboardState before = state();
        ASSERT_EQ(before.lockedMods, unsigned{LockMask});
        const auto keymap = readXkbKeymap(display_);
        ASSERT_TRUE(keymap.has_value());
        {
            const ModifierGuard guard(display_, KeySources::query(display_), *keymap, before,
                                      ShiftMask | LockMask, {kA});
            for (const Step& step : c.during) {
                if (step.program) {
                    user.lock(LockMask, step.down);
                } else {
                    user.key(kCapsLock, step.down);
                }
            }
        }
        user.key(kCapsLock, false);
        EXPECT_EQ(state().lockedMods == LockMask, c.lockedAfter);
        EXPECT_FALSE(down(kCapsLock));
        EXPECT_FALSE(down(kA));
    }
}

// A latch is for the user's next key: one the user pressed during the hold
// had it, so it is not latched again.
TEST_F(X11Parts, ALatchIsNotPutBackAfterTheUsersOwnKey) {
    UserKeys user;
    for (const bool userTypes : {false, true}) {
        SCOPED_TRACE(userTypes ? "the user typed a" : "the user typed nothing");
        XkbLatchModifiers(display_, XkbUseCoreKbd, ShiftMask, ShiftMask);
        const KeyboardState before = state();
        ASSERT_EQ(before.latchedMods, unsigned{ShiftMask});
        const auto keymap = readXkbKeymap(display_);
        ASSERT_TRUE(keymap.has_value());
        {
            const ModifierGuard guard(display_, KeySources::query(display_), *keymap, before, 0,
                                      {});
            if (userTypes) {
                user.key(kA, true);
                user.key(kA, false);
            }
        }
        EXPECT_EQ(state().latchedMods, userTypes ? 0U : unsigned{ShiftMask});
        XkbLatchModifiers(display_, XkbUseCoreKbd, ShiftMask, 0);
    }
}

TEST_F(X11Parts, ASpareKeycodeCarriesBothCasesUntilItIsGivenBack) {
    ASSERT_EQ(std::system("setxkbmap ru"), 0);
    const auto ru = readXkbKeymap(display_);
    ASSERT_TRUE(ru.has_value());
    ASSERT_FALSE(findStroke(*ru, keysymFor(U'q'), 0).has_value());
    {
        SpareKeycodes spares(display_);
        const auto key = spares.map(*ru, U'q');
        ASSERT_TRUE(key.has_value());
        EXPECT_TRUE(spares.lent(*key));
        const auto mapped = readXkbKeymap(display_);
        ASSERT_TRUE(mapped.has_value());
        EXPECT_EQ(findStroke(*mapped, keysymFor(U'q'), 0), (Stroke{*key, 0, ShiftMask | LockMask}));
        EXPECT_EQ(findStroke(*mapped, keysymFor(U'Q'), 0),
                  (Stroke{*key, ShiftMask, ShiftMask | LockMask}));
        // A second character takes another keycode.
        const auto second = spares.map(*mapped, U'w');
        ASSERT_TRUE(second.has_value());
        EXPECT_NE(*second, *key);
        EXPECT_TRUE(spares.restore());
        EXPECT_FALSE(spares.lent(*key));
        EXPECT_FALSE(spares.restore());
    }
    const auto restored = readXkbKeymap(display_);
    ASSERT_TRUE(restored.has_value());
    EXPECT_FALSE(findStroke(*restored, keysymFor(U'q'), 0).has_value());
    EXPECT_FALSE(findStroke(*restored, keysymFor(U'w'), 0).has_value());
    EXPECT_EQ(*restored, *ru);
}

}  // namespace
}  // namespace tippomat::x11
