#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linux/key_guard/key_guard_link.h"
#include "linux/wayland/virtual_keyboard_link.h"
#include "runtime/key_injector.h"

namespace tippomat::wayland {

class CharacterKeymap;

// Types characters into the focused window of a Wayland compositor through a
// virtual keyboard of the program's own (zwp_virtual_keyboard_manager_v1, as
// wlroots compositors offer it), over a Wayland connection of its own.
//
// The keyboard carries its own keymap, in which every character the program
// types sits alone on a key at the first level; the compositor hands that
// keymap to the receiving window with the key, so the exact character arrives
// whatever layout the user has, and no modifier is involved. press() sends
// the key down and release() the key up, each with its timestamp, and each
// goes out at once; nothing waits for the window.
//
// No call waits long: opening the keyboard has a few seconds, a key a few
// milliseconds to go out. A key that cannot go out in time (the compositor
// stopped reading) is never sent later: the connection ends at once without
// sending what waits, which stops the cycle, and the next Start connects
// anew.
//
// The key guard (tippomat-keyguard, its Wayland side) is started with the
// keyboard: a virtual keyboard of its own with the same keymap, over a
// connection of its own, which lets the held key up when this process
// cannot (stopped, starved, killed). The compositor keeps a stopped
// client's key down, and the window repeats it. The guard is told of each
// keymap, press and release (key_guard_link.h).
class VirtualKeyboardInjector final : public KeyInjector {
public:
    // Called with the message when the compositor goes away between keys.
    using LostHandler = std::function<void(std::u16string)>;
    // Told the socket of a connection made after connect() returned (at a
    // Start after a loss), and -1 just before the connection ends; not called
    // from the destructor.
    using WatchHandler = std::function<void(int fd)>;

    struct Connecting {
        // Null when the keyboard is not open: with problem empty there is no
        // virtual keyboard here (no compositor, none offered, or refused), so
        // another path can be tried; else problem is the message for the
        // user (the compositor did not answer in time, say).
        std::unique_ptr<VirtualKeyboardInjector> keyboard;
        std::u16string problem;
    };

    // Connects to the compositor that WAYLAND_DISPLAY names and opens the
    // keyboard on its first seat, within openingTime.
    static Connecting connect(LostHandler lost, WatchHandler watch = {});

    // What each wait of an opening may take at most, all together.
    static constexpr std::chrono::milliseconds openingTime{3000};
    // How long a key may wait for a full socket to take it.
    static constexpr std::chrono::milliseconds sendingTime{5};
    // How long a Start waits for the key guard to open its keyboard: the
    // compositor gives the window the keyboard anew when another keyboard
    // comes, which must not fall in a key's hold.
    static constexpr std::chrono::milliseconds guardReadyTime{1000};

    ~VirtualKeyboardInjector() override;
    VirtualKeyboardInjector(const VirtualKeyboardInjector&) = delete;
    VirtualKeyboardInjector& operator=(const VirtualKeyboardInjector&) = delete;

    // Ready while the connection lasts; after it was lost or ended, connects
    // and opens the keyboard anew.
    Opening open() override;
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override;
    // The repeat delay the compositor tells the seat's keyboard (what it
    // tells the windows, which repeat a held key themselves), as last told.
    std::int32_t repeatDelayMs() override;

    // The connection's file descriptor (-1 when there is none): when it
    // becomes readable, call readEvents(), which reports a lost compositor
    // to the LostHandler.
    [[nodiscard]] int fd() const;
    void readEvents();
    // There is no usable connection: the compositor went away or ended it,
    // or it was ended here.
    [[nodiscard]] bool lost() const;

private:
    VirtualKeyboardInjector(LostHandler lost, WatchHandler watch,
                            std::unique_ptr<CharacterKeymap> keymap);
    // Opens the keyboard with the keymap as it stands.
    [[nodiscard]] VirtualKeyboardLink::Opening attempt();
    // The keymap as it stands goes to the keyboard and the guard.
    [[nodiscard]] std::u16string sendKeymap();
    // The guard runs, with the keymap as it stands.
    void startGuard();
    // Sends what is queued within sendingTime; a message when it cannot.
    [[nodiscard]] std::u16string send();
    // Ends the connection without sending what waits.
    void drop();
    // The message of a lost connection, unless it was told already.
    [[nodiscard]] std::u16string lostOnce();

    LostHandler lostHandler_;
    WatchHandler watch_;
    std::unique_ptr<CharacterKeymap> keymap_;
    KeymapFile keymapFile_;  // the keymap as the keyboard has it
    keyguard::KeyGuardLink guard_;
    std::unique_ptr<VirtualKeyboardLink> link_;
    std::optional<std::uint32_t> down_;  // the key that is down
    bool reported_ = false;              // the loss was told once
};

}  // namespace tippomat::wayland
