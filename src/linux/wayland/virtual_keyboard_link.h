#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "linux/wayland/bounded_connection.h"

struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace tippomat::wayland {

// A keymap in a file that a compositor maps: a sealed memfd holding the
// keymap's text with its closing zero byte. Closed with its owner.
class KeymapFile {
public:
    KeymapFile() = default;
    // The text written to a new file; an empty object when none can be made.
    static KeymapFile write(const std::string& text);
    // A file of that kind made elsewhere (its size is read from it); taken
    // over, also when it is of no use (then the object is empty).
    static KeymapFile adopt(int fd);

    ~KeymapFile();
    KeymapFile(KeymapFile&& other) noexcept;
    KeymapFile& operator=(KeymapFile&& other) noexcept;
    KeymapFile(const KeymapFile&) = delete;
    KeymapFile& operator=(const KeymapFile&) = delete;

    [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] std::uint32_t size() const { return size_; }

private:
    KeymapFile(int fd, std::uint32_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint32_t size_ = 0;
};

// One connection to the compositor that WAYLAND_DISPLAY names, with a
// virtual keyboard of this program's own on its first seat
// (zwp_virtual_keyboard_manager_v1, as wlroots compositors offer it), and
// the seat's keyboard as a window sees it, for the repeat delay the
// compositor tells. Its objects go with it without a request each: the
// compositor drops them when the connection ends.
class VirtualKeyboardLink {
public:
    struct Opening {
        std::unique_ptr<VirtualKeyboardLink> link;  // set: the keyboard is open
        std::u16string problem;                     // else why not, for the user (German)
        bool elsewhere = false;  // no virtual keyboard here: another path may serve
    };
    // Connects and opens the keyboard with that keymap, every wait within
    // the deadline.
    static Opening open(const KeymapFile& keymap, BoundedConnection::Clock::time_point deadline);

    ~VirtualKeyboardLink();
    VirtualKeyboardLink(const VirtualKeyboardLink&) = delete;
    VirtualKeyboardLink& operator=(const VirtualKeyboardLink&) = delete;

    [[nodiscard]] BoundedConnection& connection() const { return *connection_; }

    // Queued, not yet sent: the keys that follow are read with this keymap
    // (libwayland sends a descriptor of its own).
    void keymap(const KeymapFile& file);
    // Queued, not yet sent: the key goes down or up, stamped with the
    // monotonic clock's milliseconds.
    void key(std::uint32_t key, bool down);
    // Queued, not yet sent: a new virtual keyboard with that keymap takes the
    // place of this one, which goes (with what it has down).
    void renew(const KeymapFile& file);

    // The repeat delay the compositor tells the seat's keyboard, as last
    // told (read what arrived first); 0: keys do not repeat, or not said.
    [[nodiscard]] std::int32_t repeatDelayMs() const { return repeatDelayMs_; }

private:
    explicit VirtualKeyboardLink(std::unique_ptr<BoundedConnection> opened);
    struct Listeners;

    std::unique_ptr<BoundedConnection> connection_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    wl_keyboard* seatKeyboard_ = nullptr;
    std::int32_t repeatDelayMs_ = 0;
    bool repeatTold_ = false;
};

}  // namespace tippomat::wayland
