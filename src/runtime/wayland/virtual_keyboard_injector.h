#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/key_injector.h"

namespace tippomat::wayland {

// Types characters into the focused window of a Wayland compositor through a
// virtual keyboard of the program's own (zwp_virtual_keyboard_manager_v1, as
// wlroots compositors offer it), over a Wayland connection of its own.
//
// The keyboard carries its own keymap, in which every character the program
// types sits alone on a key at the first level; the compositor hands that
// keymap to the receiving window with the key, so the exact character arrives
// whatever layout the user has, and no modifier is involved. Press and
// release go out together with timestamps and nothing waits for the window.
class VirtualKeyboardInjector final : public KeyInjector {
public:
    // Called with the message when the compositor goes away between keys.
    using LostHandler = std::function<void(std::u16string)>;

    // Connects to the compositor that WAYLAND_DISPLAY names; nullptr when
    // there is none or it offers no virtual keyboard (so another path can be
    // tried).
    static std::unique_ptr<VirtualKeyboardInjector> connect(LostHandler lost);

    ~VirtualKeyboardInjector() override;
    VirtualKeyboardInjector(const VirtualKeyboardInjector&) = delete;
    VirtualKeyboardInjector& operator=(const VirtualKeyboardInjector&) = delete;

    // Creates the keyboard and gives it the keymap, the first time.
    Opening open() override;
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override { return {}; }

    // The connection's file descriptor: when it becomes readable, call
    // readEvents(), which reports a lost compositor to the LostHandler.
    [[nodiscard]] int fd() const;
    void readEvents();
    // The compositor has gone away (or ended the connection).
    [[nodiscard]] bool lost() const;

private:
    struct State;
    explicit VirtualKeyboardInjector(std::unique_ptr<State> state);
    [[nodiscard]] std::u16string sendKeymap();
    void pump();
    std::unique_ptr<State> state_;
};

}  // namespace tippomat::wayland
