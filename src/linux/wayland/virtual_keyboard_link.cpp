#include "linux/wayland/virtual_keyboard_link.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "window/texts.h"

namespace tippomat::wayland {
namespace {

using Outcome = BoundedConnection::Outcome;

// Milliseconds of the monotonic clock, the base every key of one keyboard
// shares.
std::uint32_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

KeymapFile KeymapFile::write(const std::string& text) {
    // The compositor maps the file; the size includes the closing zero byte.
    KeymapFile file(memfd_create("tippomat-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING),
                    static_cast<std::uint32_t>(text.size() + 1));
    if (!file || ftruncate(file.fd_, file.size_) != 0) {
        return {};
    }
    void* map = mmap(nullptr, file.size_, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd_, 0);
    if (map == MAP_FAILED) {
        return {};
    }
    std::memcpy(map, text.c_str(), file.size_);
    munmap(map, file.size_);
    // Nobody changes it any more: it may be handed to whoever maps it.
    fcntl(file.fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return file;
}

KeymapFile KeymapFile::adopt(int fd) {
    KeymapFile file(fd, 0);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0 || status.st_size <= 0 ||
        status.st_size > std::numeric_limits<std::int32_t>::max()) {
        return {};
    }
    file.size_ = static_cast<std::uint32_t>(status.st_size);
    return file;
}

KeymapFile::~KeymapFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

KeymapFile::KeymapFile(KeymapFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

KeymapFile& KeymapFile::operator=(KeymapFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

struct VirtualKeyboardLink::Listeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<VirtualKeyboardLink*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
            // The first seat: the one a desktop with a single user has. From
            // version 4 on, its keyboard tells the repeat delay.
            self->seat_ = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 4U)));
            wl_seat_add_listener(self->seat_, &seat, self);
        } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 &&
                   self->manager_ == nullptr) {
            self->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    static void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
    static constexpr wl_registry_listener registry{.global = &global,
                                                   .global_remove = &globalRemove};

    // The seat's keyboard is asked for once the seat has one (the virtual
    // keyboard may be the first); the compositor then tells its repeat
    // delay, and again whenever it changes.
    static void capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
        auto* self = static_cast<VirtualKeyboardLink*>(data);
        if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && self->seatKeyboard_ == nullptr &&
            wl_seat_get_version(seat) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION) {
            self->seatKeyboard_ = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(self->seatKeyboard_, &keyboard, self);
        }
    }
    static void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}
    static constexpr wl_seat_listener seat{.capabilities = &capabilities, .name = &seatName};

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
        auto* self = static_cast<VirtualKeyboardLink*>(data);
        self->repeatDelayMs_ = rate > 0 ? std::max(delay, 0) : 0;
        self->repeatTold_ = true;
    }
    static constexpr wl_keyboard_listener keyboard{.keymap = &keymap,
                                                   .enter = &enter,
                                                   .leave = &leave,
                                                   .key = &key,
                                                   .modifiers = &modifiers,
                                                   .repeat_info = &repeatInfo};
};

VirtualKeyboardLink::VirtualKeyboardLink(std::unique_ptr<BoundedConnection> opened)
    : connection_(std::move(opened)) {}

VirtualKeyboardLink::~VirtualKeyboardLink() {
    for (void* proxy : std::vector<void*>{seatKeyboard_, keyboard_, manager_, seat_, registry_}) {
        if (proxy != nullptr) {
            wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
        }
    }
}

VirtualKeyboardLink::Opening VirtualKeyboardLink::open(
    const KeymapFile& keymap, BoundedConnection::Clock::time_point deadline) {
    auto connecting = BoundedConnection::connect(deadline);
    if (connecting.outcome == Outcome::TimedOut) {
        return {nullptr, texts::waylandUnanswered()};
    }
    if (connecting.outcome != Outcome::Done) {
        return {nullptr, std::u16string(texts::kWaylandLost), true};
    }
    std::unique_ptr<VirtualKeyboardLink> link(
        new VirtualKeyboardLink(std::move(connecting.connection)));
    BoundedConnection& connection = *link->connection_;
    link->registry_ = wl_display_get_registry(connection.display());
    wl_registry_add_listener(link->registry_, &Listeners::registry, link.get());
    Outcome outcome = connection.roundtrip(deadline);
    if (outcome == Outcome::TimedOut) {
        return {nullptr, texts::waylandUnanswered()};
    }
    if (outcome != Outcome::Done || link->seat_ == nullptr || link->manager_ == nullptr) {
        return {nullptr, std::u16string(texts::kWaylandLost), true};
    }
    link->keyboard_ =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(link->manager_, link->seat_);
    link->keymap(keymap);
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
    if (link->seatKeyboard_ != nullptr && !link->repeatTold_) {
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

void VirtualKeyboardLink::keymap(const KeymapFile& file) {
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.fd(),
                                   file.size());
}

void VirtualKeyboardLink::key(std::uint32_t key, bool down) {
    zwp_virtual_keyboard_v1_key(
        keyboard_, nowMs(), key,
        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void VirtualKeyboardLink::renew(const KeymapFile& file) {
    zwp_virtual_keyboard_v1* old = keyboard_;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
    keymap(file);
    zwp_virtual_keyboard_v1_destroy(old);
}

}  // namespace tippomat::wayland
