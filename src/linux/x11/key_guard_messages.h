#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "linux/x11/keymap.h"

namespace tippomat::x11 {

// What Tippomat tells its key guard, the small program tippomat-keyguard
// (key_guard_main.cpp): a process of its own with its own connection to the
// X server, which lets Tippomat's keys up and gives its spare keycodes back
// when Tippomat cannot. The X server keeps a key that an XTest client put
// down down after the client is gone, and repeats it; a keycode lent for a
// character stays mapped.
//
// The messages go one per packet over a SOCK_SEQPACKET socket pair; the
// guard's end is its file descriptor kKeyGuardFd, and the end of file on it
// says that Tippomat is gone. Tippomat tells of a press before it goes out
// and of the release once that has gone out, of a keycode before it lends it
// and of the give-back once done: what the guard believes down or lent is
// never less than what is.
inline constexpr int kKeyGuardFd = 3;
inline constexpr char kKeyGuardProgram[] = "tippomat-keyguard";

// How long a spare keycode keeps its symbol after the last key on it went
// up. Clients look a key's symbol up when they handle the key event, some
// only after asking the server for the changed mapping; restoring too soon
// would let them read the restored (empty) key.
inline constexpr int kSpareHoldMs = 300;

// How late Tippomat may be with a release (or a give-back) before the guard
// does it: Tippomat stopped (SIGSTOP, a debugger) or starved. At most a
// quarter of the desktop's auto-repeat delay, so that the key goes up before
// the desktop repeats it.
inline constexpr std::int64_t kLateMarginNs = 50'000'000;

struct KeyGuardMessage {
    enum class Kind : std::uint8_t {
        Down = 1,       // keys[0, count) go down in that order; up by dueNs
        Up = 2,         // every key that went down is up again
        Lending = 3,    // keys[0] is about to type a character it lacks
        GivenBack = 4,  // every lent keycode is empty again
    };
    Kind kind = Kind::Up;
    std::uint8_t count = 0;
    std::array<Keycode, 14> keys{};  // the level's shift keys (8 at most), then the key
    std::int64_t dueNs = 0;          // CLOCK_MONOTONIC
};
static_assert(std::is_trivially_copyable_v<KeyGuardMessage> && sizeof(KeyGuardMessage) == 24);

}  // namespace tippomat::x11
