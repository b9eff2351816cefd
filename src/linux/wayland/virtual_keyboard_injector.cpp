#include "linux/wayland/virtual_keyboard_injector.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "keys/code_points.h"
#include "linux/wayland/bounded_connection.h"
#include "linux/wayland/character_keymap.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "window/texts.h"

namespace tippomat::wayland {
namespace {

using Clock = BoundedConnection::Clock;
using Outcome = BoundedConnection::Outcome;

// A file descriptor closed with its owner.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Milliseconds of the monotonic clock, the base every key of one keyboard
// shares.
std::uint32_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// Hands the keymap to the keyboard (queued, not yet sent); a message when it
// cannot be made.
std::u16string sendKeymap(zwp_virtual_keyboard_v1* keyboard, const CharacterKeymap& keymap) {
    const std::string text = keymap.text();
    if (text.empty()) {
        return texts::waylandKeymapNotMade();
    }
    // The compositor maps the file; the size includes the closing zero byte.
    const OwnedFd file(memfd_create("tippomat-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    const auto size = static_cast<std::uint32_t>(text.size() + 1);
    bool written = file.get() >= 0 && ftruncate(file.get(), size) == 0;
    if (written) {
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
        written = map != MAP_FAILED;
        if (written) {
            std::memcpy(map, text.c_str(), size);
            munmap(map, size);
            fcntl(file.get(), F_ADD_SEALS,
                  F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        }
    }
    if (!written) {
        return texts::waylandKeymapNotPassed();
    }
    // libwayland duplicates the descriptor for the message.
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.get(), size);
    return {};
}

}  // namespace

// One connection with the keyboard on it. Its objects go with it without a
// request each: the compositor drops them when the connection ends.
struct VirtualKeyboardInjector::Link {
    std::unique_ptr<BoundedConnection> connection;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // The seat's keyboard as a window sees it, for its repeat delay only.
    wl_keyboard* seatKeyboard = nullptr;
    std::int32_t repeatDelayMs = 0;  // 0: keys do not repeat, or not said yet
    bool repeatTold = false;

    explicit Link(std::unique_ptr<BoundedConnection> opened) : connection(std::move(opened)) {}
    ~Link() {
        for (void* proxy : std::vector<void*>{seatKeyboard, keyboard, manager, seat, registry}) {
            if (proxy != nullptr) {
                wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
            }
        }
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<Link*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
            // The first seat: the one a desktop with a single user has. From
            // version 4 on, its keyboard tells the repeat delay.
            self->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 4U)));
            wl_seat_add_listener(self->seat, &seatListener, self);
        } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 &&
                   self->manager == nullptr) {
            self->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    static void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
    static constexpr wl_registry_listener registryListener{.global = &global,
                                                           .global_remove = &globalRemove};

    // The seat's keyboard is asked for once the seat has one (the virtual
    // keyboard may be the first); the compositor then tells its repeat
    // delay, and again whenever it changes.
    static void capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* self = static_cast<Link*>(data);
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && self->seatKeyboard == nullptr &&
            wl_seat_get_version(seat) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION) {
            self->seatKeyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->seatKeyboard, &keyboardListener, self);
        }
    }
    static void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
    static constexpr wl_seat_listener seatListener{.capabilities = &capabilities,
                                                   .name = &seatName};

    static void keymap(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*format*/,
                       std::int32_t fd, std::uint32_t /*size*/) {
        ::close(fd);
    }
    static void enter(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                      wl_surface* /*surface*/, wl_array* /*keys*/) {}
    static void leave(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                      wl_surface* /*surface*/) {}
    static void key(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                    std::uint32_t /*time*/, std::uint32_t /*key*/, std::uint32_t /*state*/) {}
    static void modifiers(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
                          std::uint32_t /*depressed*/, std::uint32_t /*latched*/,
                          std::uint32_t /*locked*/, std::uint32_t /*group*/) {}
    static void repeatInfo(void* data, wl_keyboard* /*keyboard*/, std::int32_t rate,
                           std::int32_t delay) {
        // A rate of 0: keys do not repeat.
        auto* self = static_cast<Link*>(data);
        self->repeatDelayMs = rate > 0 ? std::max(delay, 0) : 0;
        self->repeatTold = true;
    }
    static constexpr wl_keyboard_listener keyboardListener{.keymap = &keymap,
                                                           .enter = &enter,
                                                           .leave = &leave,
                                                           .key = &key,
                                                           .modifiers = &modifiers,
                                                           .repeat_info = &repeatInfo};
};

// What one try to open the keyboard came to.
struct VirtualKeyboardInjector::Attempt {
    std::unique_ptr<Link> link;  // set: the keyboard is open
    std::u16string problem;      // else why not, for the user
    bool elsewhere = false;      // no virtual keyboard here: another path may serve
};

VirtualKeyboardInjector::Attempt VirtualKeyboardInjector::attempt(const CharacterKeymap& keymap) {
    const auto deadline = Clock::now() + openingTime;
    auto connecting = BoundedConnection::connect(deadline);
    if (connecting.outcome == Outcome::TimedOut) {
        return {nullptr, texts::waylandUnanswered()};
    }
    if (connecting.outcome != Outcome::Done) {
        return {nullptr, std::u16string(texts::kWaylandLost), true};
    }
    auto link = std::make_unique<Link>(std::move(connecting.connection));
    BoundedConnection& connection = *link->connection;
    link->registry = wl_display_get_registry(connection.display());
    wl_registry_add_listener(link->registry, &Link::registryListener, link.get());
    Outcome outcome = connection.roundtrip(deadline);
    if (outcome == Outcome::TimedOut) {
        return {nullptr, texts::waylandUnanswered()};
    }
    if (outcome != Outcome::Done || link->seat == nullptr || link->manager == nullptr) {
        return {nullptr, std::u16string(texts::kWaylandLost), true};
    }
    link->keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(link->manager, link->seat);
    if (std::u16string problem = sendKeymap(link->keyboard, keymap); !problem.empty()) {
        return {nullptr, std::move(problem)};
    }
    // A compositor that refuses the keyboard says so with a protocol error,
    // which arrives with the round trip.
    outcome = connection.roundtrip(deadline);
    if (outcome == Outcome::TimedOut) {
        return {nullptr, texts::waylandUnanswered()};
    }
    if (outcome != Outcome::Done) {
        std::uint32_t id = 0;
        const wl_interface* interface = nullptr;
        const bool refused = wl_display_get_error(connection.display()) == EPROTO &&
                             wl_display_get_protocol_error(connection.display(), &interface, &id) ==
                                 ZWP_VIRTUAL_KEYBOARD_MANAGER_V1_ERROR_UNAUTHORIZED &&
                             interface == &zwp_virtual_keyboard_manager_v1_interface;
        return {nullptr, std::u16string(refused ? texts::kWaylandRefused : texts::kWaylandLost),
                true};
    }
    // A seat whose first keyboard is this one has just offered a keyboard:
    // its repeat delay comes with one more round trip.
    if (link->seatKeyboard != nullptr && !link->repeatTold) {
        outcome = connection.roundtrip(deadline);
        if (outcome == Outcome::TimedOut) {
            return {nullptr, texts::waylandUnanswered()};
        }
        if (outcome != Outcome::Done) {
            return {nullptr, std::u16string(texts::kWaylandLost), true};
        }
    }
    return {std::move(link), {}};
}

VirtualKeyboardInjector::Connecting VirtualKeyboardInjector::connect(LostHandler lost,
                                                                     WatchHandler watch) {
    auto keymap = std::make_unique<CharacterKeymap>();
    Attempt opened = attempt(*keymap);
    if (!opened.link) {
        return {nullptr, opened.elsewhere ? std::u16string() : std::move(opened.problem)};
    }
    std::unique_ptr<VirtualKeyboardInjector> keyboard(
        new VirtualKeyboardInjector(std::move(lost), std::move(watch), std::move(opened.link)));
    keyboard->keymap_ = std::move(keymap);
    return {std::move(keyboard), {}};
}

VirtualKeyboardInjector::VirtualKeyboardInjector(LostHandler lost, WatchHandler watch,
                                                 std::unique_ptr<Link> link)
    : lostHandler_(std::move(lost)), watch_(std::move(watch)), link_(std::move(link)) {}

VirtualKeyboardInjector::~VirtualKeyboardInjector() {
    // What went out (the last key's release) is handled before the
    // connection ends, so the compositor does not drop it unread; a
    // compositor that does not answer in a moment gets nothing more.
    if (!lost()) {
        static_cast<void>(
            link_->connection->roundtrip(Clock::now() + std::chrono::milliseconds(250)));
    }
}

std::int32_t VirtualKeyboardInjector::repeatDelayMs() {
    if (lost()) {
        return 0;
    }
    link_->connection->readArrived();
    return lost() ? 0 : link_->repeatDelayMs;
}

int VirtualKeyboardInjector::fd() const { return link_ ? link_->connection->fd() : -1; }

bool VirtualKeyboardInjector::lost() const { return !link_ || link_->connection->broken(); }

KeyInjector::Opening VirtualKeyboardInjector::open() {
    if (!lost()) {
        return Opening::ready();
    }
    if (link_) {
        drop();
    }
    Attempt opened = attempt(*keymap_);
    if (!opened.link) {
        return Opening::failed(std::move(opened.problem));
    }
    link_ = std::move(opened.link);
    reported_ = false;
    down_.reset();
    if (watch_) {
        watch_(link_->connection->fd());
    }
    return Opening::ready();
}

std::u16string VirtualKeyboardInjector::press(std::u16string_view text) {
    if (std::u16string problem = release(); !problem.empty()) {
        return problem;
    }
    if (!lost()) {
        link_->connection->readArrived();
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
            if (std::u16string problem = sendKeymap(link_->keyboard, *keymap_); !problem.empty()) {
                return problem;
            }
        }
        const std::uint32_t key = *keymap_->key(character);
        zwp_virtual_keyboard_v1_key(link_->keyboard, nowMs(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
        if (i + 1 < characters.size()) {
            // Any character before the last is typed; the last one is held.
            zwp_virtual_keyboard_v1_key(link_->keyboard, nowMs(), key,
                                        WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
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
        return lostOnce();
    }
    zwp_virtual_keyboard_v1_key(link_->keyboard, nowMs(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
    return send();
}

std::u16string VirtualKeyboardInjector::send() {
    switch (link_->connection->flush(Clock::now() + sendingTime)) {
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
        link_->connection->readArrived();
    }
    if (lost() && !reported_) {
        reported_ = true;
        if (lostHandler_) {
            lostHandler_(std::u16string(texts::kWaylandLost));
        }
    }
}

}  // namespace tippomat::wayland
