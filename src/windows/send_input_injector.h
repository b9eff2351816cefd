#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/key_injector.h"
#include "windows/input_system.h"
#include "windows/input_tags.h"
#include "windows/user_modifiers.h"
#include "windows/windows_input_system.h"

namespace tippomat::win32 {

// Types characters with SendInput, as key presses on the keyboard layout of
// the foreground window: the virtual key and the Shift, Ctrl or Alt that
// VkKeyScanEx names for the character there (Shift for a digit on a French
// layout), with the scan code filled in for programs that read scan codes.
// press() puts the key down, release() lets it up; each is one SendInput
// call, so no other input comes between a key and what it needs around it.
//
// The character typed is the one asked for, whatever the user holds, and
// that lasts until release():
// - Shift or Ctrl held: let up for the key, then pressed again after its
//   release, so the user's hold goes on; but only if the user still holds it
//   when Windows takes the press again (UserModifiers, through a keyboard
//   hook set from the press to the release): a key the user let go meanwhile
//   stays up.
// - Alt or Windows held: let up before the key and left up. An unassigned
//   key goes first so that the release opens no menu and no Start menu;
//   pressing them again would make the user's own release later open them.
// - Caps Lock on: Shift is flipped where the layout makes Caps Lock change
//   the character (letters, on most layouts), found by asking the layout.
// A character the layout has no key for is sent as a Unicode packet
// (VK_PACKET), down and later up: the focused window gets the character,
// but no scan code.
//
// Keys that cannot arrive stop the cycle with a message: Windows takes no
// input (SendInput takes fewer than it was given: a locked session, the
// secure desktop), or the foreground window belongs to a program at a higher
// integrity level, where Windows drops them without a sign (checked before
// each press, by the look ahead of it where there is one, and again before
// each release). A release that cannot arrive is kept, the keys it lets up
// only, and sent as soon as it can arrive: the window calls release() again
// until releaseKept() is false, and the next press sends it first (or does
// not press at all while it cannot arrive).
// The user's Shift and Ctrl are never pressed again that late.
//
// Every input carries this process's tags (InputTags), so that its keyboard
// hook takes no other Tippomat's keys for its own, and keeps none of them
// back. A Shift (Ctrl, Alt) that another Tippomat holds for its character
// is let up for the key like the user's but never pressed again
// (tippomat_modifiers.h). The key guard (key_guard.h) learns of each key
// before it goes down and of its release once it went in, so that it can
// let the key up should this process not.
class SendInputInjector final : public KeyInjector {
public:
    SendInputInjector() : SendInputInjector(windows_) {}
    // Tests play the system, and as many Tippomats as they like.
    explicit SendInputInjector(InputSystem& system,
                               InputTags tags = InputTags::ofProcess(GetCurrentProcessId()))
        : system_(system), tags_(tags) {}
    // A key still down goes up.
    ~SendInputInjector() override;
    SendInputInjector(const SendInputInjector&) = delete;
    SendInputInjector& operator=(const SendInputInjector&) = delete;

    // SendInput needs nothing opened; the key guard is started here. Without
    // it the keys go as before, and nothing is said: see key_guard.h.
    Opening open() override;
    // Before a press is due (the window calls it at the wake-up time of each
    // tick): looks at the window the key will go to, and where the user holds
    // Shift or Ctrl starts watching the keyboard, so that the press itself
    // asks Windows for nothing but SendInput and the key state. Under Wine
    // each look is a request to the Wine server, one process that serves
    // every Wine program in turn and now and then answers milliseconds late:
    // before the due time such a wait costs the key nothing. The next press
    // uses the look, once; a press not looked at ahead looks for itself.
    void lookAhead();
    // After the tick the look was for: a look no press used is dropped, and
    // the watch it started while no key is down.
    void dropLookAhead();
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override;
    // The keyboard's repeat delay as the user set it: 250 to 1000 ms.
    std::int32_t repeatDelayMs() override;

    // A release is kept because it could not arrive.
    [[nodiscard]] bool releaseKept() const { return releaseKept_; }
    // Called when a release is kept; set by the window, which then calls
    // release() again, now and then, until releaseKept() is false.
    std::function<void()> onReleaseKept;

private:
    std::u16string pressOne(wchar_t c, const InputSystem::Target& target);
    [[nodiscard]] UserModifiers::Origin originOf(ULONG_PTR extraInfo) const;
    // Starts watching the keyboard for the user's Shift and Ctrl.
    void watchKeyboard();

    WindowsInputSystem windows_;
    InputSystem& system_;
    const InputTags tags_;
    // What release() sends: the key up, the chord's modifiers up, the user's
    // Shift and Ctrl pressed again. Empty when nothing is down.
    std::vector<INPUT> releaseInputs_;
    bool releaseKept_ = false;  // releaseInputs_ could not arrive
    UserModifiers userModifiers_;
    // From the press (or the look ahead of it) to the release.
    std::unique_ptr<KeyEventWatch> watch_;
    std::optional<InputSystem::Target> ahead_;  // the look ahead of the next press
};

}  // namespace tippomat::win32
