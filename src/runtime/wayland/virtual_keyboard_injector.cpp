#include "runtime/wayland/virtual_keyboard_injector.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "keys/code_points.h"
#include "runtime/wayland/character_keymap.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace tippomat::wayland {
namespace {

constexpr std::u16string_view lostMessage =
    u"Die Verbindung zum Wayland-Compositor ist abgebrochen: Tippomat kann keine Tasten mehr "
    u"tippen. Bitte Tippomat in der laufenden Sitzung neu starten.";
constexpr std::u16string_view refusedMessage =
    u"Der Wayland-Compositor hat Tippomat keine virtuelle Tastatur gegeben, Tasten können nicht "
    u"getippt werden. Bitte in den Einstellungen des Compositors virtuelle Tastaturen für Tippomat "
    u"erlauben und danach erneut auf \"Start\" klicken.";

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

}  // namespace

struct VirtualKeyboardInjector::State {
    LostHandler lostHandler;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    CharacterKeymap keymap;
    bool reported = false;  // the loss was told once

    ~State() {
        if (keyboard != nullptr) {
            zwp_virtual_keyboard_v1_destroy(keyboard);
        }
        if (manager != nullptr) {
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        }
        if (seat != nullptr) {
            wl_seat_destroy(seat);
        }
        if (registry != nullptr) {
            wl_registry_destroy(registry);
        }
        if (display != nullptr) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t /*version*/) {
        auto* self = static_cast<State*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
            // The first seat: the one a desktop with a single user has.
            self->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
            self->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    static void globalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
    static constexpr wl_registry_listener registryListener{.global = &global,
                                                           .global_remove = &globalRemove};
};

std::unique_ptr<VirtualKeyboardInjector> VirtualKeyboardInjector::connect(LostHandler lost) {
    auto state = std::make_unique<State>();
    state->lostHandler = std::move(lost);
    state->display = wl_display_connect(nullptr);
    if (state->display == nullptr) {
        return nullptr;
    }
    state->registry = wl_display_get_registry(state->display);
    wl_registry_add_listener(state->registry, &State::registryListener, state.get());
    if (wl_display_roundtrip(state->display) < 0 || state->seat == nullptr ||
        state->manager == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<VirtualKeyboardInjector>(new VirtualKeyboardInjector(std::move(state)));
}

VirtualKeyboardInjector::VirtualKeyboardInjector(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

VirtualKeyboardInjector::~VirtualKeyboardInjector() = default;

int VirtualKeyboardInjector::fd() const { return wl_display_get_fd(state_->display); }

KeyInjector::Opening VirtualKeyboardInjector::open() {
    if (lost()) {
        return Opening::failed(std::u16string(lostMessage));
    }
    if (state_->keyboard != nullptr) {
        return Opening::ready();
    }
    state_->keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(state_->manager, state_->seat);
    if (std::u16string problem = sendKeymap(); !problem.empty()) {
        return Opening::failed(std::move(problem));
    }
    // Once, at the first Start: a compositor that refuses the keyboard says so
    // with a protocol error, which arrives with the round trip.
    if (wl_display_roundtrip(state_->display) < 0) {
        std::uint32_t id = 0;
        const wl_interface* interface = nullptr;
        if (wl_display_get_error(state_->display) == EPROTO &&
            wl_display_get_protocol_error(state_->display, &interface, &id) ==
                ZWP_VIRTUAL_KEYBOARD_MANAGER_V1_ERROR_UNAUTHORIZED &&
            interface == &zwp_virtual_keyboard_manager_v1_interface) {
            state_->reported = true;
            return Opening::failed(std::u16string(refusedMessage));
        }
        state_->reported = true;
        return Opening::failed(std::u16string(lostMessage));
    }
    return Opening::ready();
}

std::u16string VirtualKeyboardInjector::sendKeymap() {
    const std::string text = state_->keymap.text();
    if (text.empty()) {
        return u"Tippomat konnte die Tastaturbelegung für die virtuelle Tastatur nicht anlegen "
               u"(libxkbcommon). Bitte die Installation von Tippomat prüfen.";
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
            fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        }
    }
    if (!written) {
        return u"Tippomat konnte die Tastaturbelegung für die virtuelle Tastatur nicht an den "
               u"Wayland-Compositor übergeben (kein Speicher). Bitte andere Programme schließen und "
               u"erneut auf \"Start\" klicken.";
    }
    zwp_virtual_keyboard_v1_keymap(state_->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.get(),
                                   size);
    return {};
}

std::u16string VirtualKeyboardInjector::press(std::u16string_view text) {
    pump();
    if (lost()) {
        state_->reported = true;
        return std::u16string(lostMessage);
    }
    for (const char32_t character : codePoints(text)) {
        if (!state_->keymap.key(character)) {
            if (!state_->keymap.add(character)) {
                continue;  // no key can be given to it: nothing is typed
            }
            if (std::u16string problem = sendKeymap(); !problem.empty()) {
                return problem;
            }
        }
        const std::uint32_t key = *state_->keymap.key(character);
        const std::uint32_t time = nowMs();
        zwp_virtual_keyboard_v1_key(state_->keyboard, time, key, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(state_->keyboard, time, key, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    // Out now; a full socket buffer (EAGAIN) empties on the next flush.
    if (wl_display_flush(state_->display) < 0 && errno != EAGAIN) {
        state_->reported = true;
        return std::u16string(lostMessage);
    }
    if (lost()) {
        state_->reported = true;
        return std::u16string(lostMessage);
    }
    return {};
}

void VirtualKeyboardInjector::readEvents() {
    pump();
    if (lost() && !state_->reported) {
        state_->reported = true;
        if (state_->lostHandler) {
            state_->lostHandler(std::u16string(lostMessage));
        }
    }
}

void VirtualKeyboardInjector::pump() {
    // Reads what the compositor sent without waiting (the socket's buffer
    // must not fill up), and learns so that the connection has ended.
    wl_display* display = state_->display;
    if (wl_display_get_error(display) == 0) {
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        pollfd readable{.fd = wl_display_get_fd(display), .events = POLLIN, .revents = 0};
        if (poll(&readable, 1, 0) > 0) {
            wl_display_read_events(display);
        } else {
            wl_display_cancel_read(display);
        }
        wl_display_dispatch_pending(display);
    }
}

bool VirtualKeyboardInjector::lost() const { return wl_display_get_error(state_->display) != 0; }

}  // namespace tippomat::wayland
