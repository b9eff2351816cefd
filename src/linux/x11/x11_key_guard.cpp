// The X11 side of tippomat-keyguard (key_guard_messages.h): lets
// Tippomat's XTest keys up and gives its spare keycodes back when Tippomat
// cannot:
// - at the end of the link (Tippomat killed, crashed, or ended without
//   letting go): every key still down goes up, and every lent keycode is
//   given back once clients have had the time to read the key's release;
// - when a release is late by more than a small margin (Tippomat stopped or
//   starved): the keys go up; a keycode whose key is up and that Tippomat
//   has not given back in time is given back too. Should Tippomat go on
//   later, its own release is one the server drops for a key that is up,
//   its give-back finds the keycode empty already, and the server's notice
//   of the change makes it read the keymap again before its next key.
// It never presses a key, and leaves the keys Tippomat pressed again for the
// user alone. While Tippomat may still run, it acts inside a server grab,
// after reading every message that has come: Tippomat tells of a press
// before it sends it, so any press of its that the server took before the
// grab is known then, and none comes between; a key it let up already goes
// up once more, which the server drops.
#include "linux/x11/x11_key_guard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "linux/key_guard/guard_side.h"
#include "linux/key_guard/key_guard_messages.h"
#include "linux/x11/keymap.h"

namespace tippomat::x11 {
namespace {

using keyguard::KeyGuardMessage;
using keyguard::kKeyGuardFd;
using keyguard::kLateMarginNs;
using keyguard::kNsPerMs;
using keyguard::kSpareHoldMs;
using keyguard::monotonicNs;
using keyguard::Received;
using keyguard::sleepUntil;

// An X keycode (8 to 255).
bool isKeycode(keyguard::Key key) { return key >= 8 && key <= 255; }

// A request the server refuses (a keycode gone with a new keymap) is no
// reason to stop guarding the others.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Without the server there is nothing left to guard.
int serverGone(Display*) {
    std::fprintf(stderr, "tippomat-keyguard: the X server has gone\n");
    std::_Exit(1);
}

class KeyGuard {
public:
    KeyGuard(Display* display, int xkbEventBase) : display_(display), xkbEventBase_(xkbEventBase) {
        readRepeatDelay();
    }

    // Takes every message waiting on the link; false at its end.
    bool readMessages() {
        for (;;) {
            const Received received = keyguard::receive();
            if (received.fd >= 0) {
                close(received.fd);  // a keymap's file: not of this side
            }
            switch (received.state) {
                case Received::State::Message:
                    take(received.message);
                    break;
                case Received::State::Nothing:
                    return true;
                case Received::State::End:
                    return false;
            }
        }
    }

    // Reads what the server sent: a change of the keyboard's controls may
    // bring another repeat delay.
    void takeEvents() {
        while (XPending(display_) > 0) {
            XkbEvent event;
            XNextEvent(display_, &event.core);
            if (event.type == xkbEventBase_ && event.any.xkb_type == XkbControlsNotify) {
                readRepeatDelay();
            }
        }
    }

    // When something falls due next (CLOCK_MONOTONIC), or -1.
    [[nodiscard]] std::int64_t nextDue() const {
        if (!down_.empty()) {
            return keysDue();
        }
        return lent_.empty() ? -1 : lentDue();
    }

    // Does what Tippomat is late with; false when the link ended meanwhile.
    bool actWhenLate() {
        const std::int64_t now = monotonicNs();
        const bool keysLate = !down_.empty() && now >= keysDue();
        const bool lentLate = down_.empty() && !lent_.empty() && now >= lentDue();
        if (!keysLate && !lentLate) {
            return true;
        }
        XGrabServer(display_);
        XSync(display_, False);
        const bool linked = readMessages();
        if (!down_.empty() && (!linked || monotonicNs() >= keysDue())) {
            letUp();
        }
        if (down_.empty() && !lent_.empty() && monotonicNs() >= lentDue()) {
            giveBackUnlessDown();
            usedAt_ = monotonicNs();  // one still down: looked at again a while later
        }
        XUngrabServer(display_);
        XSync(display_, False);
        return linked;
    }

    // Tippomat is gone: what it left down goes up, what it left lent is
    // given back.
    void finish() {
        if (!down_.empty()) {
            letUp();
            XSync(display_, False);
        }
        if (!lent_.empty()) {
            sleepUntil(usedAt_ + kSpareHoldMs * kNsPerMs);
            for (const Keycode key : lent_) {
                giveBack(key);
            }
            lent_.clear();
        }
        XSync(display_, False);
    }

private:
    void take(const KeyGuardMessage& message) {
        switch (message.kind) {
            case KeyGuardMessage::Kind::Down: {
                const auto keys =
                    std::span(message.keys)
                        .first(std::min<std::size_t>(message.count, message.keys.size()));
                for (const keyguard::Key key : keys) {
                    if (isKeycode(key) &&
                        std::find(down_.begin(), down_.end(), key) == down_.end()) {
                        down_.push_back(static_cast<Keycode>(key));
                    }
                }
                dueNs_ = message.dueNs;
                break;
            }
            case KeyGuardMessage::Kind::Up:
                down_.clear();
                usedAt_ = monotonicNs();
                break;
            case KeyGuardMessage::Kind::Lending:
                if (message.count == 1 && isKeycode(message.keys[0]) &&
                    std::find(lent_.begin(), lent_.end(), message.keys[0]) == lent_.end()) {
                    lent_.push_back(static_cast<Keycode>(message.keys[0]));
                }
                usedAt_ = monotonicNs();
                break;
            case KeyGuardMessage::Kind::GivenBack:
                lent_.clear();
                break;
            case KeyGuardMessage::Kind::Keymap:
            case KeyGuardMessage::Kind::Bus:
                break;
        }
    }

    [[nodiscard]] std::int64_t keysDue() const { return dueNs_ + margin_; }
    [[nodiscard]] std::int64_t lentDue() const {
        return usedAt_ + kSpareHoldMs * kNsPerMs + margin_;
    }

    // Up in the reverse order: the key before its shift keys.
    void letUp() {
        for (auto key = down_.rbegin(); key != down_.rend(); ++key) {
            XTestFakeKeyEvent(display_, *key, False, CurrentTime);
        }
        down_.clear();
        usedAt_ = monotonicNs();
    }

    // Each lent keycode that is not down is given back; in a grab.
    void giveBackUnlessDown() {
        std::array<char, 32> bits{};
        XQueryKeymap(display_, bits.data());
        std::erase_if(lent_, [&](Keycode key) {
            if (((static_cast<unsigned char>(bits.at(key / 8U)) >> (key % 8U)) & 1U) != 0) {
                return false;
            }
            giveBack(key);
            return true;
        });
    }

    // Empty again, as Tippomat gives it back: a keycode is lent only while
    // it has no symbols (spare_keycodes.h).
    void giveBack(Keycode key) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display_, key, 1, &none, 1);
    }

    void readRepeatDelay() {
        margin_ = kLateMarginNs;
        XkbDescPtr keyboard = XkbAllocKeyboard();
        if (keyboard == nullptr) {
            return;
        }
        if (XkbGetControls(display_, XkbRepeatKeysMask | XkbControlsEnabledMask, keyboard) ==
                Success &&
            (keyboard->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0 &&
            keyboard->ctrls->repeat_delay > 0) {
            margin_ = std::min(margin_, std::int64_t{keyboard->ctrls->repeat_delay} * kNsPerMs / 4);
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }

    Display* display_;
    int xkbEventBase_;
    std::vector<Keycode> down_;  // in the order they went down
    std::int64_t dueNs_ = 0;
    std::vector<Keycode> lent_;
    // When a lent keycode was last in use: lent, or its key let up.
    std::int64_t usedAt_ = 0;
    std::int64_t margin_ = kLateMarginNs;
};

}  // namespace

int guardX11Keys(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) {
        std::fprintf(stderr, "tippomat-keyguard: cannot open the display %s\n", displayName);
        return 1;
    }
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(serverGone);  // (SIGPIPE is ignored: Xlib tells of a lost server)
    int xtestEvent = 0;
    int xtestError = 0;
    int xtestMajor = 0;
    int xtestMinor = 0;
    int xkbOpcode = 0;
    int xkbEventBase = -1;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (!XTestQueryExtension(display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor) ||
        !XkbQueryExtension(display, &xkbOpcode, &xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        std::fprintf(stderr, "tippomat-keyguard: %s lacks XTEST or XKEYBOARD\n", displayName);
        XCloseDisplay(display);
        return 1;
    }
    XkbSelectEvents(display, XkbUseCoreKbd, XkbControlsNotifyMask, XkbControlsNotifyMask);

    KeyGuard guard(display, xkbEventBase);
    bool linked = true;
    while (linked) {
        guard.takeEvents();
        const std::int64_t due = guard.nextDue();
        int timeoutMs = -1;
        if (due >= 0) {
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>(
                (due - monotonicNs() + kNsPerMs - 1) / kNsPerMs, 0, 60'000));
        }
        std::array<pollfd, 2> watched{
            {{kKeyGuardFd, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}}};
        if (poll(watched.data(), watched.size(), timeoutMs) < 0 && errno != EINTR) {
            break;
        }
        if (watched[0].revents != 0) {
            linked = guard.readMessages();
        }
        if (linked) {
            linked = guard.actWhenLate();
        }
    }
    guard.finish();
    XCloseDisplay(display);
    return 0;
}

}  // namespace tippomat::x11
