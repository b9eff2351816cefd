#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "linux/x11/keymap.h"

namespace tippomat::x11 {

// What the user's lock keys (Caps Lock, Num Lock, ...) did during a hold of
// the modifier guard, replayed twice: as the server ran it, with the locks
// the guard took off and the lock keys it let up, and as it would have run
// without the guard. The guard sets the locks at its end from the
// difference, so that the user's own toggles during a hold count as the
// user meant them, whenever they came.
//
// A lock key acts as XKB's LockMods action does: its press locks its
// modifiers, remembering which of them were locked already; its release
// unlocks those it found locked. So a press during the hold, on the locks
// the guard had taken off, locks them where the user meant to unlock them,
// and the release after it leaves them locked. A key the user went on
// holding at the guard's start remembers what it found at its own press:
// its release unlocks that, whenever it comes.
class LockReplay {
public:
    // `locked`: the locked modifiers at the guard's start; `unlocked`: those
    // of them the guard unlocked.
    LockReplay(unsigned locked, unsigned unlocked)
        : intended_(locked), server_(locked & ~unlocked) {}

    // A lock key that was down when the guard started: `mods` the modifiers
    // it locks, `lockedAtPress` the locked modifiers it found at its press,
    // `lifted` whether the guard let it up (its release unlocked what it
    // found; some servers refuse to let up a key held on another device).
    void heldAtStart(Keycode key, unsigned mods, unsigned lockedAtPress, bool lifted);
    // The user pressed or let go of a lock key during the hold (also a
    // release the server dropped, the key being up already).
    void user(Keycode key, unsigned mods, bool press);

    // The locks as the server has them now.
    [[nodiscard]] unsigned serverNow() const { return server_.locked; }
    // As they would be now without the guard.
    [[nodiscard]] unsigned intended() const { return intended_.locked; }
    // What the guard should set them to: as intended, but without what the
    // later release of a key still held will not unlock as it would have
    // (the key pressed on the locks the guard had taken off).
    [[nodiscard]] unsigned toSet() const;
    // For a key the guard let up and presses again because the user still
    // holds it: the locks to set just before that press, so that its release
    // unlocks what it would have unlocked.
    [[nodiscard]] unsigned beforePressingAgain(Keycode key) const;

private:
    // One run of the lock keys' actions.
    struct Run {
        explicit Run(unsigned start) : locked(start) {}
        void act(Keycode key, unsigned mods, bool press);
        unsigned locked;
        std::array<bool, 256> down{};
        std::array<unsigned, 256> found{};  // the locks each key found at its press
    };

    Run intended_;  // without the guard
    Run server_;
};

}  // namespace tippomat::x11
