#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "linux/x11/keymap.h"

namespace tippomat::x11 {

// The keyboard's modifier state as the server last reported it.
struct KeyboardState {
    unsigned baseMods = 0;
    unsigned latchedMods = 0;
    unsigned lockedMods = 0;
    int group = 0;
    // For each key that is down, the locked modifiers it found when it went
    // down, as far as the server reported its press (-1: not reported):
    // what a lock key's release will unlock.
    std::array<std::int16_t, 256> lockedAtPress = notReported();

    // Takes the server's report of a change (modifiers and group, each with
    // its base, latched and locked part selected).
    void take(const XkbStateNotifyEvent& change);

private:
    static std::array<std::int16_t, 256> notReported() {
        std::array<std::int16_t, 256> none{};
        none.fill(-1);
        return none;
    }
};

// How a connection tells the user's keys from its own: the XInput 2
// extension's raw key events report every key action with the device it came
// from, also an XTest release that the server drops because the key is up
// already. All XTest clients share one XTest keyboard, this program too.
struct KeySources {
    int xiOpcode = -1;       // the XInputExtension's major opcode; -1: no XInput 2
    int xtestKeyboard = -1;  // the XTest keyboard's device id; -1: not found

    [[nodiscard]] static KeySources query(Display* display);
};

// Keys held down for a character, with the user's own modifiers out of their
// way for as long as the guard lives, so that the character arrives as
// itself:
// - modifier keys the user holds (Shift, Ctrl, Alt, ...) are let up, and
//   pressed again at the end if the user still holds them then; a key that
//   an XTest release could not lift (some servers refuse it for a physically
//   held key) is left alone;
// - Caps Lock and any locked modifier that the key's type looks at are
//   unlocked, and locked again at the end, unless the user toggled them
//   meanwhile with their lock keys (pressed Caps Lock during the hold): they
//   end as the user's toggles would have left them without the guard
//   (lock_replay.h); a lock another client changed meanwhile stays as that
//   client left it;
// - latched modifiers (sticky keys) are cleared, and latched again at the end,
//   so that they still apply to the user's next key, unless the user
//   pressed a key meanwhile (which the latch was for).
//
// The start goes out in one server grab, so no other client's key comes
// between: a look at the keys that are down, a release of every modifier key
// (the server drops the release of a key that is up), the guard's own keys
// pressed in order (the level's shift keys, then the key), and a second look.
// Nothing waits for the server before the keys go out; the two looks are
// answered while the keys are held. The end lets the keys up in reverse
// order and, in a second grab, presses again each key it let up that the
// user has not let go of since: the user's raw key events say so, told from
// the guard's own by the serials of its grabs. A release of the user's that
// comes after that is the server's to apply, as to any held key.
class ModifierGuard {
public:
    // Starts the guard and presses `keys`; flushed.
    ModifierGuard(Display* display, const KeySources& sources, const Keymap& keymap,
                  const KeyboardState& state, unsigned typeMods, std::vector<Keycode> keys);
    ~ModifierGuard();
    ModifierGuard(const ModifierGuard&) = delete;
    ModifierGuard& operator=(const ModifierGuard&) = delete;

    // Lets the keys up and puts back what the guard changed; flushed. Once.
    void end();

    // An event read from the connection while the guard lives: true when it
    // was a raw key event, which the guard notes and nobody else needs.
    bool take(XEvent& event);

    [[nodiscard]] const std::vector<Keycode>& keys() const { return keys_; }
    // The serial of the end's last request that locked, latched or pressed
    // again something of the user's (0: none), whose notifications may
    // still be on their way.
    [[nodiscard]] unsigned long restoredAt() const { return restoredAt_; }

private:
    void note(XEvent& event);

    Display* display_;
    KeySources sources_;
    std::vector<Keycode> keys_;
    std::vector<Keycode> modifierKeys_;
    unsigned unlocked_ = 0;
    unsigned unlatched_ = 0;
    // The modifiers each lock key locks (its modifier map); 0 for the rest.
    std::array<std::uint8_t, 256> locks_{};
    // What the lock keys held at the start found at their press (-1: not
    // reported: what was locked at the start, which the press came after).
    std::array<std::int16_t, 256> lockedAtPress_{};
    unsigned lockedAtStart_ = 0;
    // The user's actions on lock keys since the first look, in order.
    std::vector<std::pair<Keycode, bool>> lockKeyActions_;
    bool userPressed_ = false;  // the user pressed a key since the first look
    // The serials of the start's grab and ungrab, and of the two looks.
    unsigned long grab_ = 0;
    unsigned long ungrab_ = 0;
    unsigned int downBefore_ = 0;
    unsigned int downAfter_ = 0;
    // The user's last action on each key since the first look: 0 none,
    // 1 pressed, 2 let go.
    std::array<std::uint8_t, 256> userAction_{};
    bool ended_ = false;
    unsigned long restoredAt_ = 0;
};

}  // namespace tippomat::x11
