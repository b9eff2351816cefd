// The Wayland side of tippomat-keyguard (key_guard_messages.h): a virtual
// keyboard of its own, over a connection of its own, with Tippomat's keymap,
// opened before Tippomat's first key (Tippomat waits for it at Start), so
// that nothing is asked of the compositor when it matters. It lets
// Tippomat's held key up when Tippomat cannot:
// - when a release is late by more than a small margin (Tippomat stopped or
//   starved: the compositor keeps the key of a stopped client's keyboard
//   down, and the focused window repeats it until the key goes up);
// - at the end of the link (Tippomat killed or crashed; sway lets a dead
//   client's keys up itself, a compositor that does not is covered here).
// It does so in two ways, as compositors differ: the key goes up on this
// keyboard (a compositor that passes a seat's release on whichever of its
// keyboards sends it lets the key up then; sway passes only a release of
// the keyboard that pressed the key), and a new keyboard of the guard's
// takes this one's place: sway makes a new keyboard the seat's and hands
// the focused window the keyboard anew, as a window that loses and regains
// the focus, with the new keyboard's keys down (none). Either way the
// window sees the key up, which ends its repeat. Should Tippomat go on
// later, its own release comes for a key the window has up already, which
// changes nothing.
//
// It never presses a key. Both keyboards read the keys with Tippomat's
// newest keymap, which goes to this keyboard only right before a release: a
// keyboard's new keymap may make the compositor hand the window the
// keyboard anew, which must not cut a hold of Tippomat's short. There is no
// grab on Wayland: the link is read once more right before a late release,
// and a press of Tippomat's that comes after that read (Tippomat continued
// in that very moment) is let up early, never typed twice.
#include "linux/wayland/wayland_key_guard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "linux/key_guard/guard_side.h"
#include "linux/key_guard/key_guard_messages.h"
#include "linux/wayland/bounded_connection.h"
#include "linux/wayland/virtual_keyboard_link.h"

namespace tippomat::wayland {
namespace {

using keyguard::Key;
using keyguard::KeyGuardMessage;
using keyguard::kKeyGuardFd;
using keyguard::kLateMarginNs;
using keyguard::kNsPerMs;
using keyguard::monotonicNs;
using keyguard::Received;
using Clock = BoundedConnection::Clock;
using Outcome = BoundedConnection::Outcome;

// How long setting up may take: Tippomat's first keymap, the connection
// and the keyboard (Tippomat waits for less, and goes on without a guard).
constexpr auto kSetUpTime = std::chrono::seconds(3);
// How long a release may wait for a full socket, and the last one for the
// compositor to handle it before the guard exits.
constexpr auto kSendTime = std::chrono::milliseconds(250);

void complain(const char* what) { std::fprintf(stderr, "tippomat-keyguard: %s\n", what); }

// What Tippomat has down and when it is due up, and the keymap its keys are
// read with.
class Guard {
public:
    // The keymap Tippomat sends right after starting the guard; an empty
    // one when the link ended or nothing came in time.
    static KeymapFile firstKeymap() {
        const auto until = Clock::now() + kSetUpTime;
        for (;;) {
            Received received = keyguard::receive();
            if (received.state == Received::State::End) {
                return {};
            }
            if (received.state == Received::State::Message) {
                KeymapFile file = KeymapFile::adopt(received.fd);
                if (received.message.kind == KeyGuardMessage::Kind::Keymap && file) {
                    return file;
                }
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) {
                return {};
            }
            pollfd link{kKeyGuardFd, POLLIN, 0};
            if (poll(&link, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                return {};
            }
        }
    }

    Guard(std::unique_ptr<VirtualKeyboardLink> keyboard, KeymapFile keymap)
        : keyboard_(std::move(keyboard)), keymap_(std::move(keymap)) {}

    [[nodiscard]] BoundedConnection& connection() const { return keyboard_->connection(); }

    // Takes every message waiting on the link; false at its end.
    bool readMessages() {
        for (;;) {
            Received received = keyguard::receive();
            switch (received.state) {
                case Received::State::Message:
                    take(received.message, KeymapFile::adopt(received.fd));
                    break;
                case Received::State::Nothing:
                    return true;
                case Received::State::End:
                    return false;
            }
        }
    }

    // When Tippomat is late with the release (CLOCK_MONOTONIC), or -1.
    [[nodiscard]] std::int64_t lateAt() const {
        if (down_.empty()) {
            return -1;
        }
        // At most a quarter of the repeat delay the compositor tells the
        // windows, as of now.
        std::int64_t margin = kLateMarginNs;
        if (const std::int32_t delay = keyboard_->repeatDelayMs(); delay > 0) {
            margin = std::min(margin, std::int64_t{delay} * kNsPerMs / 4);
        }
        return dueNs_ + margin;
    }

    // Lets up what Tippomat is late with; false when the link ended
    // meanwhile.
    bool actWhenLate() {
        if (down_.empty() || monotonicNs() < lateAt()) {
            return true;
        }
        const bool linked = readMessages();
        if (!down_.empty() && (!linked || monotonicNs() >= lateAt())) {
            letUp();
        }
        return linked;
    }

    // Tippomat is gone: what it left down goes up, and the compositor has
    // handled it before the guard's keyboard goes.
    void finish() {
        if (!down_.empty()) {
            letUp();
        }
        static_cast<void>(connection().roundtrip(Clock::now() + kSendTime));
    }

private:
    void take(const KeyGuardMessage& message, KeymapFile file) {
        switch (message.kind) {
            case KeyGuardMessage::Kind::Down: {
                const auto keys =
                    std::span(message.keys)
                        .first(std::min<std::size_t>(message.count, message.keys.size()));
                for (const Key key : keys) {
                    if (std::find(down_.begin(), down_.end(), key) == down_.end()) {
                        down_.push_back(key);
                    }
                }
                dueNs_ = message.dueNs;
                break;
            }
            case KeyGuardMessage::Kind::Up:
                down_.clear();
                break;
            case KeyGuardMessage::Kind::Keymap:
                if (file) {
                    keymap_ = std::move(file);
                    keyboardHasKeymap_ = false;
                }
                break;
            case KeyGuardMessage::Kind::Lending:
            case KeyGuardMessage::Kind::GivenBack:
            case KeyGuardMessage::Kind::Bus:
                break;
        }
    }

    // Up in the reverse order, read with Tippomat's newest keymap; then a
    // new keyboard (see above).
    void letUp() {
        if (!keyboardHasKeymap_) {
            keyboard_->keymap(keymap_);
        }
        for (auto key = down_.rbegin(); key != down_.rend(); ++key) {
            keyboard_->key(*key, false);
        }
        keyboard_->renew(keymap_);
        keyboardHasKeymap_ = true;
        down_.clear();
        if (connection().flush(Clock::now() + kSendTime) != Outcome::Done) {
            complain("the compositor did not take the release");
        }
    }

    std::unique_ptr<VirtualKeyboardLink> keyboard_;
    KeymapFile keymap_;              // Tippomat's newest
    bool keyboardHasKeymap_ = true;  // the guard's keyboard has it
    std::vector<Key> down_;          // in the order they went down
    std::int64_t dueNs_ = 0;
};

}  // namespace

int guardWaylandKeys() {
    KeymapFile keymap = Guard::firstKeymap();
    if (!keymap) {
        return 0;  // Tippomat went, or sent nothing to guard
    }
    VirtualKeyboardLink::Opening opened =
        VirtualKeyboardLink::open(keymap, Clock::now() + kSetUpTime);
    if (!opened.link) {
        complain("no virtual keyboard of its own on the compositor");
        return 1;
    }
    Guard guard(std::move(opened.link), std::move(keymap));
    keyguard::sayReady();
    bool linked = true;
    while (linked) {
        const std::int64_t late = guard.lateAt();
        int timeoutMs = -1;
        if (late >= 0) {
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>(
                (late - monotonicNs() + kNsPerMs - 1) / kNsPerMs, 0, 60'000));
        }
        std::array<pollfd, 2> watched{
            {{kKeyGuardFd, POLLIN, 0}, {guard.connection().fd(), POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), timeoutMs) < 0 && errno != EINTR) {
            break;
        }
        if (watched[1].revents != 0) {
            // The repeat delay, should it change; the end of the compositor.
            guard.connection().readArrived();
            if (guard.connection().broken()) {
                complain("the compositor has gone");
                return 1;
            }
        }
        if (watched[0].revents != 0) {
            linked = guard.readMessages();
        }
        if (linked) {
            linked = guard.actWhenLate();
        }
    }
    guard.finish();
    return 0;
}

}  // namespace tippomat::wayland
