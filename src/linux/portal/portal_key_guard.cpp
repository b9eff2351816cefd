// The portal side of tippomat-keyguard (key_guard_messages.h): lets a key
// that Tippomat holds through the RemoteDesktop portal up when Tippomat
// cannot (stopped or starved past the release, killed, crashed). The
// desktops keep such a key down while Tippomat is stopped, and the focused
// window repeats it; KDE Plasma 5.27 keeps it down also when Tippomat is
// gone and its session has ended. Each desktop offers another way:
// - KDE Plasma: KWin's fake input (org_kde_kwin_fake_input), which KWin
//   offers only to a program whose desktop entry asks for it
//   (X-KDE-Wayland-Interfaces), without a question to the user. KDE's portal
//   puts the keys of every session through one fake input device of its
//   own, and KWin hands a key's release to the focused window from whichever
//   device it comes: the guard releases the key the portal pressed for the
//   keysym (found as the portal finds it, on the seat's keymap) and the
//   Shift or AltGr it pressed for its level.
// - GNOME: Mutter lets the keys of a remote desktop session up when the
//   session ends, and the portal ends it when its bus connection goes.
//   Tippomat hands the guard a copy of that connection's socket; the guard
//   hangs it up (shutdown), and the desktop lets the key up within some
//   50 ms. The session is over then: Tippomat, should it go on, says so and
//   stops, and the next Start asks the desktop anew.
// The guard never presses a key, and never reads or writes on Tippomat's
// bus connection: it only hangs it up, and only when a key is late.
#include "linux/portal/portal_key_guard.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kwin-fake-input-client-protocol.h"
#include "linux/key_guard/guard_side.h"
#include "linux/key_guard/key_guard_messages.h"
#include "linux/wayland/bounded_connection.h"

namespace tippomat::portal {
namespace {

using keyguard::Key;
using keyguard::KeyGuardMessage;
using keyguard::kKeyGuardFd;
using keyguard::kLateMarginNs;
using keyguard::kNsPerMs;
using keyguard::monotonicNs;
using keyguard::Received;
using wayland::BoundedConnection;
using Clock = BoundedConnection::Clock;
using Outcome = BoundedConnection::Outcome;

// How long setting up may take, and a release may wait for a full socket.
constexpr auto kSetUpTime = std::chrono::seconds(3);
constexpr auto kSendTime = std::chrono::milliseconds(250);
// The first version of fake input with keys.
constexpr std::uint32_t kFakeKeysVersion = 4;

void complain(const char* what) { std::fprintf(stderr, "tippomat-keyguard: %s\n", what); }

// Whether the desktop lets a remote desktop session's keys up when the
// session ends: GNOME does (measured), KDE Plasma 5.27 does not. The portal
// picks its backend by XDG_CURRENT_DESKTOP, and so does this.
bool sessionEndLetsKeysUp() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view rest = desktops == nullptr ? std::string_view() : desktops;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (rest.substr(0, colon) == "GNOME") {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* object) const { Free(object); }
};
using XkbContext = std::unique_ptr<xkb_context, Freed<xkb_context, xkb_context_unref>>;
using XkbKeymap = std::unique_ptr<xkb_keymap, Freed<xkb_keymap, xkb_keymap_unref>>;
using XkbState = std::unique_ptr<xkb_state, Freed<xkb_state, xkb_state_unref>>;

// KWin's fake input over a connection of the guard's own, with the seat's
// keymap to find the key of a keysym.
class FakeKeyboard {
public:
    // Null when there is no compositor, or it offers no fake input with keys
    // to this program.
    static std::unique_ptr<FakeKeyboard> open(Clock::time_point deadline) {
        auto connecting = BoundedConnection::connect(deadline);
        if (connecting.outcome != Outcome::Done) {
            return nullptr;
        }
        std::unique_ptr<FakeKeyboard> fake(new FakeKeyboard(std::move(connecting.connection)));
        fake->registry_ = wl_display_get_registry(fake->connection_->display());
        wl_registry_add_listener(fake->registry_, &registryListener, fake.get());
        // The globals, then the seat's keyboard, then its keymap.
        for (int trip = 0; trip < 3; ++trip) {
            if (fake->connection_->roundtrip(deadline) != Outcome::Done) {
                return nullptr;
            }
        }
        if (fake->fakeInput_ == nullptr) {
            return nullptr;
        }
        org_kde_kwin_fake_input_authenticate(fake->fakeInput_, "Tippomat",
                                             "Lets Tippomat's held key up when Tippomat cannot");
        if (fake->connection_->flush(deadline) != Outcome::Done) {
            return nullptr;
        }
        return fake;
    }

    ~FakeKeyboard() {
        for (void* proxy : std::vector<void*>{keyboard_, fakeInput_, seat_, registry_}) {
            if (proxy != nullptr) {
                wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
            }
        }
    }
    FakeKeyboard(const FakeKeyboard&) = delete;
    FakeKeyboard& operator=(const FakeKeyboard&) = delete;

    [[nodiscard]] BoundedConnection& connection() const { return *connection_; }

    // Queued: the key that types the keysym on the seat's layout goes up,
    // then the modifier of its level; false when no key types it.
    bool release(xkb_keysym_t keysym) {
        const std::optional<Stroke> stroke = strokeFor(keysym);
        if (!stroke) {
            return false;
        }
        org_kde_kwin_fake_input_keyboard_key(fakeInput_, stroke->evdevCode,
                                             WL_KEYBOARD_KEY_STATE_RELEASED);
        if (stroke->level == 1) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput_, KEY_LEFTSHIFT,
                                                 WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (stroke->level == 2) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput_, KEY_RIGHTALT,
                                                 WL_KEYBOARD_KEY_STATE_RELEASED);
        }
        return true;
    }

private:
    struct Stroke {
        std::uint32_t evdevCode = 0;
        xkb_level_index_t level = 0;
    };

    explicit FakeKeyboard(std::unique_ptr<BoundedConnection> connection)
        : connection_(std::move(connection)), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

    // The portal's choice: on the layout in effect, the lowest keycode that
    // has the keysym on some level, at the lowest such level.
    [[nodiscard]] std::optional<Stroke> strokeFor(xkb_keysym_t keysym) const {
        if (!keymap_ || !state_) {
            return std::nullopt;
        }
        constexpr xkb_keycode_t kEvdevOffset = 8;
        const xkb_layout_index_t layout =
            xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
        const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_.get());
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_.get()); code < last; ++code) {
            const xkb_level_index_t levels =
                xkb_keymap_num_levels_for_key(keymap_.get(), code, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count =
                    xkb_keymap_key_get_syms_by_level(keymap_.get(), code, layout, level, &syms);
                if (count > 0 && std::find(syms, syms + count, keysym) != syms + count &&
                    code >= kEvdevOffset) {
                    return Stroke{code - kEvdevOffset, level};
                }
            }
        }
        return std::nullopt;
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<FakeKeyboard*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
            self->seat_ =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
            wl_seat_add_listener(self->seat_, &seatListener, self);
        } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
                   self->fakeInput_ == nullptr && version >= kFakeKeysVersion) {
            self->fakeInput_ = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
                registry, name, &org_kde_kwin_fake_input_interface, kFakeKeysVersion));
        }
    }
    static void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
    static constexpr wl_registry_listener registryListener{.global = &global,
                                                           .global_remove = &globalRemove};

    static void capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* self = static_cast<FakeKeyboard*>(data);
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && self->keyboard_ == nullptr) {
            self->keyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->keyboard_, &keyboardListener, self);
        }
    }
    static void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
    static constexpr wl_seat_listener seatListener{.capabilities = &capabilities,
                                                   .name = &seatName};

    // The seat's keymap: the layout the portal's keys are read with.
    static void keymap(void* data, wl_keyboard* /*keyboard*/, std::uint32_t format, std::int32_t fd,
                       std::uint32_t size) {
        auto* self = static_cast<FakeKeyboard*>(data);
        void* map = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1
                        ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                        : MAP_FAILED;
        ::close(fd);
        if (map == MAP_FAILED || !self->context_) {
            return;
        }
        XkbKeymap compiled(
            xkb_keymap_new_from_buffer(self->context_.get(), static_cast<const char*>(map),
                                       strnlen(static_cast<const char*>(map), size),
                                       XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
        munmap(map, size);
        if (compiled) {
            self->state_.reset(xkb_state_new(compiled.get()));
            self->keymap_ = std::move(compiled);
        }
    }
    static void enter(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                      wl_surface* /*surface*/, wl_array* /*keys*/) {}
    static void leave(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                      wl_surface* /*surface*/) {}
    static void key(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                    std::uint32_t /*time*/, std::uint32_t /*key*/, std::uint32_t /*state*/) {}
    // The layout in effect (the group) comes with the modifiers.
    static void modifiers(void* data, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                          std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                          std::uint32_t group) {
        auto* self = static_cast<FakeKeyboard*>(data);
        if (self->state_) {
            xkb_state_update_mask(self->state_.get(), depressed, latched, locked, 0, 0, group);
        }
    }
    static void repeatInfo(void* /*data*/, wl_keyboard* /*keyboard*/, std::int32_t /*rate*/,
                           std::int32_t /*delay*/) {}
    static constexpr wl_keyboard_listener keyboardListener{.keymap = &keymap,
                                                           .enter = &enter,
                                                           .leave = &leave,
                                                           .key = &key,
                                                           .modifiers = &modifiers,
                                                           .repeat_info = &repeatInfo};

    std::unique_ptr<BoundedConnection> connection_;
    XkbContext context_;
    XkbKeymap keymap_;
    XkbState state_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
};

// What Tippomat has down (keysyms) and when it is due up, and its portal
// session's bus connection.
class Guard {
public:
    Guard(std::unique_ptr<FakeKeyboard> fake, bool hangUpLetsKeysUp)
        : fake_(std::move(fake)), hangUpLetsKeysUp_(hangUpLetsKeysUp) {}
    ~Guard() { forgetBus(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    [[nodiscard]] FakeKeyboard* fake() const { return fake_.get(); }
    // The compositor has gone: no fake input any more.
    void loseFake() { fake_.reset(); }

    // Takes every message waiting on the link; false at its end.
    bool readMessages() {
        for (;;) {
            const Received received = keyguard::receive();
            switch (received.state) {
                case Received::State::Message:
                    take(received.message, received.fd);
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
        return down_.empty() ? -1 : dueNs_ + kLateMarginNs;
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

    // Tippomat is gone: what it left down goes up.
    void finish() {
        if (!down_.empty()) {
            letUp();
        }
        if (fake_) {
            static_cast<void>(fake_->connection().roundtrip(Clock::now() + kSendTime));
        }
        forgetBus();
    }

private:
    void take(const KeyGuardMessage& message, int fd) {
        switch (message.kind) {
            case KeyGuardMessage::Kind::Down: {
                const auto keys =
                    std::span(message.keys)
                        .first(std::min<std::size_t>(message.count, message.keys.size()));
                down_.insert(down_.end(), keys.begin(), keys.end());
                dueNs_ = message.dueNs;
                break;
            }
            case KeyGuardMessage::Kind::Up:
                down_.clear();
                break;
            case KeyGuardMessage::Kind::Bus:
                forgetBus();
                bus_ = fd;
                fd = -1;
                break;
            case KeyGuardMessage::Kind::Keymap:
            case KeyGuardMessage::Kind::Lending:
            case KeyGuardMessage::Kind::GivenBack:
                break;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Up in the reverse order through fake input; where there is none, the
    // session ends where that lets the keys up.
    void letUp() {
        bool released = false;
        if (fake_) {
            for (auto keysym = down_.rbegin(); keysym != down_.rend(); ++keysym) {
                released = fake_->release(*keysym) || released;
            }
            if (fake_->connection().flush(Clock::now() + kSendTime) != Outcome::Done) {
                complain("the compositor did not take the release");
                released = false;
            }
        }
        if (!released && hangUpLetsKeysUp_ && bus_ >= 0) {
            keyguard::sayHungUp();
            ::shutdown(bus_, SHUT_RDWR);
        }
        down_.clear();
    }

    // The copy of the socket goes: the connection ends once Tippomat's own
    // end goes too.
    void forgetBus() {
        if (bus_ >= 0) {
            ::close(bus_);
            bus_ = -1;
        }
    }

    std::unique_ptr<FakeKeyboard> fake_;
    bool hangUpLetsKeysUp_;
    int bus_ = -1;
    std::vector<Key> down_;  // keysyms, in the order they went down
    std::int64_t dueNs_ = 0;
};

}  // namespace

int guardPortalKeys() {
    Guard guard(FakeKeyboard::open(Clock::now() + kSetUpTime), sessionEndLetsKeysUp());
    bool linked = true;
    while (linked) {
        const std::int64_t late = guard.lateAt();
        int timeoutMs = -1;
        if (late >= 0) {
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>(
                (late - monotonicNs() + kNsPerMs - 1) / kNsPerMs, 0, 60'000));
        }
        std::array<pollfd, 2> watched{{{kKeyGuardFd, POLLIN, 0}, {-1, POLLIN, 0}}};
        if (guard.fake() != nullptr) {
            watched[1].fd = guard.fake()->connection().fd();
        }
        if (poll(watched.data(), watched.size(), timeoutMs) < 0 && errno != EINTR) {
            break;
        }
        if (watched[1].revents != 0 && guard.fake() != nullptr) {
            // A new keymap or layout; the end of the compositor.
            guard.fake()->connection().readArrived();
            if (guard.fake()->connection().broken()) {
                complain("the compositor has gone");
                guard.loseFake();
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

}  // namespace tippomat::portal
