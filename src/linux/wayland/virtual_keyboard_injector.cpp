#include "linux/wayland/virtual_keyboard_injector.h"

#include <array>

#include "keys/code_points.h"
#include "linux/key_guard/key_guard_messages.h"
#include "linux/wayland/bounded_connection.h"
#include "linux/wayland/character_keymap.h"
#include "schedule/key_hold.h"
#include "window/texts.h"

namespace tippomat::wayland {
namespace {

using Clock = BoundedConnection::Clock;
using Outcome = BoundedConnection::Outcome;

}  // namespace

VirtualKeyboardLink::Opening VirtualKeyboardInjector::attempt() {
    const std::string text = keymap_->text();
    if (text.empty()) {
        return {nullptr, texts::waylandKeymapNotMade()};
    }
    KeymapFile file = KeymapFile::write(text);
    if (!file) {
        return {nullptr, texts::waylandKeymapNotPassed()};
    }
    VirtualKeyboardLink::Opening opened =
        VirtualKeyboardLink::open(file, Clock::now() + openingTime);
    if (opened.link) {
        keymapFile_ = std::move(file);
    }
    return opened;
}

std::u16string VirtualKeyboardInjector::sendKeymap() {
    const std::string text = keymap_->text();
    if (text.empty()) {
        return texts::waylandKeymapNotMade();
    }
    KeymapFile file = KeymapFile::write(text);
    if (!file) {
        return texts::waylandKeymapNotPassed();
    }
    link_->keymap(file);
    guard_.keymap(file.fd());
    keymapFile_ = std::move(file);
    return {};
}

void VirtualKeyboardInjector::startGuard() {
    if (guard_.running()) {
        return;
    }
    if (guard_.start({keyguard::kWaylandSide})) {
        guard_.keymap(keymapFile_.fd());
        static_cast<void>(guard_.awaitReady(guardReadyTime));
    }
}

VirtualKeyboardInjector::Connecting VirtualKeyboardInjector::connect(LostHandler lost,
                                                                     WatchHandler watch) {
    std::unique_ptr<VirtualKeyboardInjector> keyboard(new VirtualKeyboardInjector(
        std::move(lost), std::move(watch), std::make_unique<CharacterKeymap>()));
    VirtualKeyboardLink::Opening opened = keyboard->attempt();
    if (!opened.link) {
        return {nullptr, opened.elsewhere ? std::u16string() : std::move(opened.problem)};
    }
    keyboard->link_ = std::move(opened.link);
    keyboard->startGuard();
    return {std::move(keyboard), {}};
}

VirtualKeyboardInjector::VirtualKeyboardInjector(LostHandler lost, WatchHandler watch,
                                                 std::unique_ptr<CharacterKeymap> keymap)
    : lostHandler_(std::move(lost)), watch_(std::move(watch)), keymap_(std::move(keymap)) {}

VirtualKeyboardInjector::~VirtualKeyboardInjector() {
    // What went out (the last key's release) is handled before the
    // connection ends, so the compositor does not drop it unread; a
    // compositor that does not answer in a moment gets nothing more.
    if (!lost()) {
        static_cast<void>(
            link_->connection().roundtrip(Clock::now() + std::chrono::milliseconds(250)));
    }
}

std::int32_t VirtualKeyboardInjector::repeatDelayMs() {
    if (lost()) {
        return 0;
    }
    link_->connection().readArrived();
    return lost() ? 0 : link_->repeatDelayMs();
}

int VirtualKeyboardInjector::fd() const { return link_ ? link_->connection().fd() : -1; }

bool VirtualKeyboardInjector::lost() const { return !link_ || link_->connection().broken(); }

KeyInjector::Opening VirtualKeyboardInjector::open() {
    if (!lost()) {
        startGuard();  // if it has gone
        return Opening::ready();
    }
    if (link_) {
        drop();
    }
    VirtualKeyboardLink::Opening opened = attempt();
    if (!opened.link) {
        return Opening::failed(std::move(opened.problem));
    }
    link_ = std::move(opened.link);
    reported_ = false;
    down_.reset();
    if (watch_) {
        watch_(link_->connection().fd());
    }
    startGuard();
    return Opening::ready();
}

std::u16string VirtualKeyboardInjector::press(std::u16string_view text) {
    if (std::u16string problem = release(); !problem.empty()) {
        return problem;
    }
    if (!lost()) {
        link_->connection().readArrived();
    }
    if (lost()) {
        reported_ = true;
        return std::u16string(texts::kWaylandLost);
    }
    const std::u32string characters = codePoints(text);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t character = characters[i];
        if (!keymap_->key(character)) {
            if (!keymap_->add(character)) {
                continue;  // no key can be given to it: nothing is typed
            }
            if (std::u16string problem = sendKeymap(); !problem.empty()) {
                return problem;
            }
        }
        const std::uint32_t key = *keymap_->key(character);
        if (i + 1 < characters.size()) {
            // Any character before the last is typed (down and up go out
            // together); the last one is held.
            link_->key(key, true);
            link_->key(key, false);
        } else {
            const std::array<keyguard::Key, 1> held{static_cast<keyguard::Key>(key)};
            guard_.pressed(held, kKeyHoldMs);
            link_->key(key, true);
            down_ = key;
        }
    }
    return send();
}

std::u16string VirtualKeyboardInjector::release() {
    if (!down_) {
        return {};
    }
    const std::uint32_t key = *down_;
    down_.reset();
    if (lost()) {
        guard_.released();  // the compositor let it up with the connection
        return lostOnce();
    }
    link_->key(key, false);
    std::u16string problem = send();
    // Gone out, or gone with the connection, which lets it up as well.
    guard_.released();
    return problem;
}

std::u16string VirtualKeyboardInjector::send() {
    switch (link_->connection().flush(Clock::now() + sendingTime)) {
        case Outcome::Done:
            return {};
        case Outcome::TimedOut:
            // Whatever waits would arrive late, after the cycle ended: it
            // goes with the connection.
            drop();
            reported_ = true;
            return texts::waylandStalled();
        case Outcome::Broken:
            break;
    }
    return lostOnce();
}

void VirtualKeyboardInjector::drop() {
    if (watch_) {
        watch_(-1);
    }
    link_.reset();
    down_.reset();
}

std::u16string VirtualKeyboardInjector::lostOnce() {
    if (reported_) {
        return {};
    }
    reported_ = true;
    return std::u16string(texts::kWaylandLost);
}

void VirtualKeyboardInjector::readEvents() {
    if (link_) {
        link_->connection().readArrived();
    }
    if (lost() && !reported_) {
        reported_ = true;
        if (lostHandler_) {
            lostHandler_(std::u16string(texts::kWaylandLost));
        }
    }
}

}  // namespace tippomat::wayland
