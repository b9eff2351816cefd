// The user's lock keys during a hold, replayed: where the guard leaves Caps
// Lock at its end, by what the user did with Caps Lock and when.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "linux/x11/lock_replay.h"

namespace tippomat::x11 {
namespace {

constexpr Keycode kCapsLock = 66;
constexpr unsigned kLock = kLockMask;

struct Action {
    bool press;
};

// Caps Lock was on when the guard unlocked it for the hold.
TEST(LockReplay, CapsLockEndsAsTheUsersPressesWouldHaveLeftIt) {
    struct Held {
        unsigned lockedAtPress;  // what the user's press found
        bool lifted;             // the guard let the key up
    };
    struct Case {
        const char* what;
        std::vector<Held> heldAtStart;  // Caps Lock down at the start (at most one)
        std::vector<Action> during;
        unsigned serverNow;  // the server's lock before the guard sets it
        unsigned toSet;
        // For a key still held that the guard let up: whether it is to be
        // pressed again on Caps Lock on (its release then unlocks it).
        std::optional<bool> pressedAgainOnLock;
    };
    const std::vector<Case> cases = {
        {"untouched: locked again", {}, {}, 0, kLock, {}},
        {"a tap: off, as the user meant", {}, {{true}, {false}}, kLock, 0, {}},
        {"two taps: on", {}, {{true}, {false}, {true}, {false}}, 0, kLock, {}},
        // Its release will not unlock what the guard's unlock took off: it
        // is off at once.
        {"pressed, still held", {}, {{true}}, kLock, 0, {}},
        {"held at the start to turn it off, let go", {{kLock, true}}, {{false}}, 0, 0, {}},
        {"held at the start, having turned it on, let go", {{0, true}}, {{false}}, 0, kLock, {}},
        {"held throughout, to turn it off: on until let go", {{kLock, true}}, {}, 0, kLock, true},
        {"held throughout, having turned it on", {{0, true}}, {}, 0, kLock, false},
        // A server that did not let the key up: its own release unlocks.
        {"held on a keyboard the guard cannot lift, let go", {{kLock, false}}, {{false}}, 0, 0, {}},
        {"held on a keyboard the guard cannot lift, throughout",
         {{kLock, false}},
         {},
         0,
         kLock,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LockReplay replay(kLock, kLock);
        for (const Held& held : c.heldAtStart) {
            replay.heldAtStart(kCapsLock, kLock, held.lockedAtPress, held.lifted);
        }
        for (const Action& action : c.during) {
            replay.user(kCapsLock, kLock, action.press);
        }
        EXPECT_EQ(replay.serverNow(), c.serverNow);
        EXPECT_EQ(replay.toSet(), c.toSet);
        if (c.pressedAgainOnLock) {
            EXPECT_EQ(replay.beforePressingAgain(kCapsLock) != 0, *c.pressedAgainOnLock);
        }
    }
}

// Caps Lock off when the guard started, the user holding Caps Lock, having
// just turned it on, so that the guard did not unlock it: its let-up by the
// guard changed nothing, and it is pressed again on Caps Lock off, so that
// its release leaves Caps Lock on.
TEST(LockReplay, AKeyThatTurnedItOnStaysOnWhenPressedAgain) {
    LockReplay replay(kLock, 0);
    replay.heldAtStart(kCapsLock, kLock, 0, true);
    EXPECT_EQ(replay.serverNow(), kLock);
    EXPECT_EQ(replay.beforePressingAgain(kCapsLock), 0U);
    EXPECT_EQ(replay.toSet(), kLock);
}

// Num Lock's keys leave Caps Lock alone.
TEST(LockReplay, AKeyTogglesOnlyItsOwnLock) {
    constexpr unsigned kNumLock = 1U << 4U;
    constexpr Keycode kNumLockKey = 77;
    LockReplay replay(kLock | kNumLock, kLock | kNumLock);
    replay.user(kNumLockKey, kNumLock, true);
    replay.user(kNumLockKey, kNumLock, false);
    EXPECT_EQ(replay.toSet(), kLock);
}

}  // namespace
}  // namespace tippomat::x11
