#pragma once

#include <string>
#include <string_view>

#include "runtime/key_injector.h"
#include "runtime/win32/input_system.h"
#include "runtime/win32/windows_input_system.h"

namespace tippomat::win32 {

// Types characters with SendInput, as key presses on the keyboard layout of
// the foreground window: the virtual key and the Shift, Ctrl or Alt that
// VkKeyScanEx names for the character there (Shift for a digit on a French
// layout), with the scan code filled in for programs that read scan codes.
// Press and release of each character go out in one SendInput call, so no
// other input comes between them and no auto-repeat starts.
//
// The character typed is the one asked for, whatever the user holds:
// - Shift or Ctrl held: released around the character, then pressed again,
//   so the user's hold goes on; but only if the user still holds it when the
//   system takes the press again (UserModifiers, through a keyboard hook set
//   for that moment): a key the user let go meanwhile stays up.
// - Alt or Windows held: released before the character and left released.
//   An unassigned key goes first so that the release opens no menu and no
//   Start menu; pressing them again would make the user's own release later
//   open them.
// - Caps Lock on: Shift is flipped where the layout makes Caps Lock change
//   the character (letters, on most layouts), found by asking the layout.
// A character the layout has no key for is sent as a Unicode packet
// (VK_PACKET): the focused window gets the character, but no scan code.
//
// Keys that cannot arrive stop the cycle with a message: Windows takes no
// input (SendInput takes fewer than it was given: a locked session, the
// secure desktop), or the foreground window belongs to a program at a higher
// integrity level, where Windows drops them without a sign (checked before
// each key).
class SendInputInjector final : public KeyInjector {
public:
    SendInputInjector() : SendInputInjector(windows_) {}
    // Tests play the system.
    explicit SendInputInjector(InputSystem& system) : system_(system) {}

    // SendInput needs nothing opened.
    Opening open() override { return Opening::ready(); }
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override { return {}; }

private:
    WindowsInputSystem windows_;
    InputSystem& system_;
};

}  // namespace tippomat::win32
