#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/key_injector.h"

namespace tippomat::x11 {

// Types characters into the window that has the X input focus, through the
// XTest extension, as a person would type them on the keyboard layout that is
// active at that moment.
//
// The connection to the display is its own, opened at the first open() (the
// first Start), so nothing of it runs while the program starts. From then on
// the server reports every new keymap, mapping change and modifier change on
// it, read as they come on the Qt event loop and once more before each key,
// so that sending a key asks the server nothing in the common case.
//
// Each character goes out in three steps:
// - the keymap look-up (keymap_lookup.h) finds a key and shift level in the
//   current group, and the level shift keys (Shift, AltGr, ...) to hold; a
//   character the layout has no key for is typed on a spare keycode
//   (spare_keycodes.h), given back a short while after its last use, once
//   clients have had time to look its symbol up;
// - a ModifierGuard gets the user's own modifiers out of the way (held keys,
//   Caps Lock, latched modifiers) and puts the level's shift keys and the
//   key down, in one flush at press(); release() lets them up and puts the
//   user's modifiers back as the user holds them then. A spare keycode stays
//   lent for as long as its key is down. Nothing waits for the target window
//   to process the keys.
class XTestKeyInjector final : public KeyInjector {
public:
    // Types on the X display of that name (empty: the one $DISPLAY names).
    explicit XTestKeyInjector(std::string displayName);
    ~XTestKeyInjector() override;
    XTestKeyInjector(const XTestKeyInjector&) = delete;
    XTestKeyInjector& operator=(const XTestKeyInjector&) = delete;

    // Connects the first time; a message when the display cannot be opened
    // or lacks the XTEST or XKEYBOARD extension (tried again at the next call).
    Opening open() override;
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override;
    // The server's auto-repeat delay (repeat_delay.h), read at the call.
    std::int32_t repeatDelayMs() override;

private:
    struct Connection;
    std::string displayName_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace tippomat::x11
