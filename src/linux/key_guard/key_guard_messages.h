#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace tippomat::keyguard {

// What Tippomat tells its key guard, the small program tippomat-keyguard
// (key_guard_main.cpp): a process of its own with its own way to the
// desktop's keyboard, which lets Tippomat's keys up (and on X11 gives its
// spare keycodes back) when Tippomat cannot. The X server keeps a key that
// an XTest client put down down after the client is gone, and repeats it; a
// keycode lent for a character stays mapped. A Wayland compositor keeps the
// key of a virtual keyboard down while its client is stopped, and the
// focused window repeats it; so do GNOME and KDE Plasma with a key of a
// RemoteDesktop portal session, KDE also after the session has ended.
//
// The messages go one per packet over a SOCK_SEQPACKET socket pair; the
// guard's end is its file descriptor kKeyGuardFd, and the end of file on it
// says that Tippomat is gone. Tippomat tells of a press before it goes out
// and of the release once that has gone out, of a keycode before it lends it
// and of the give-back once done, of a keymap before a key is read with it:
// what the guard believes down or lent is never less than what is.
inline constexpr int kKeyGuardFd = 3;
inline constexpr char kKeyGuardProgram[] = "tippomat-keyguard";

// The guard's first argument: which keyboard it guards.
inline constexpr char kX11Side[] = "x11";          // then the X display's name
inline constexpr char kWaylandSide[] = "wayland";  // the compositor of WAYLAND_DISPLAY
inline constexpr char kPortalSide[] = "portal";    // the desktop's RemoteDesktop portal

// What the guard writes on the link: once set up, where that must be done
// before the first key (the Wayland side: its own virtual keyboard); before
// it hangs up Tippomat's bus connection (the portal side).
inline constexpr char kReady = 'R';
inline constexpr char kHungUp = 'H';

// How long a spare keycode (X11) keeps its symbol after the last key on it
// went up. Clients look a key's symbol up when they handle the key event,
// some only after asking the server for the changed mapping; restoring too
// soon would let them read the restored (empty) key.
inline constexpr int kSpareHoldMs = 300;

// How late Tippomat may be with a release (or a give-back) before the guard
// does it: Tippomat stopped (SIGSTOP, a debugger) or starved. At most a
// quarter of the desktop's auto-repeat delay, so that the key goes up before
// the desktop repeats it.
inline constexpr std::int64_t kLateMarginNs = 50'000'000;

// A key as the guarded path names it: an X keycode, a Wayland key code
// (evdev numbering) of Tippomat's virtual keyboard, or the keysym the
// portal was told.
using Key = std::uint32_t;

struct KeyGuardMessage {
    enum class Kind : std::uint8_t {
        Down = 1,       // keys[0, count) go down in that order; up by dueNs
        Up = 2,         // every key that went down is up again
        Lending = 3,    // keys[0] is about to type a character it lacks (X11)
        GivenBack = 4,  // every lent keycode is empty again (X11)
        Keymap = 5,     // the keys are read with the keymap whose file comes
                        // with the message (SCM_RIGHTS; Wayland)
        Bus = 6,        // the portal session's bus connection, whose socket
                        // comes with the message (SCM_RIGHTS); without one:
                        // there is none any more (the portal)
    };
    Kind kind = Kind::Up;
    std::uint8_t count = 0;
    std::array<Key, 14> keys{};  // the level's shift keys (8 at most), then the key
    std::int64_t dueNs = 0;      // CLOCK_MONOTONIC
};
static_assert(std::is_trivially_copyable_v<KeyGuardMessage> && sizeof(KeyGuardMessage) == 72);

}  // namespace tippomat::keyguard
