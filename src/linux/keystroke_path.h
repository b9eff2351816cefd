#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/key_injector.h"

class QSocketNotifier;

namespace tippomat::wayland {
class VirtualKeyboardInjector;
}

namespace tippomat::qt {

// The way the keystrokes take on this desktop, chosen at the first Start:
// 1. a Wayland compositor's virtual keyboard, where the compositor offers one
//    (wlroots compositors): keys reach every window;
// 2. the desktop's RemoteDesktop portal on other Wayland sessions (GNOME,
//    KDE Plasma): the desktop asks the user once per run, and the answer
//    comes later (open() answers Asking); whether the desktop has the portal
//    at all is part of that answer;
// 3. XTest on the X display the window runs on; on a Wayland session that is
//    XWayland, and the keys reach X11 programs only, which the user is told
//    once, when this path is chosen. A window on Wayland itself has no X
//    display: the Start that finds neither 1 nor 2 tells why nothing can
//    type.
// Nothing of it is touched before the first Start.
class KeystrokePath final : public KeyInjector {
public:
    using Message = std::function<void(std::u16string)>;
    // The handle of the window the desktop's questions belong to, in the
    // portals' form ("x11:<id in hex>"); empty when there is none.
    using WindowHandle = std::function<std::string()>;

    // lost: the path went away between keys (the window stops the cycle);
    // notice: what the chosen path cannot do, told once when it is chosen;
    // window: the window that asks; withX11: the window is on an X display.
    KeystrokePath(Message lost, Message notice, WindowHandle window = {}, bool withX11 = true);
    ~KeystrokePath() override;
    KeystrokePath(const KeystrokePath&) = delete;
    KeystrokePath& operator=(const KeystrokePath&) = delete;

    Opening open() override;
    void withdraw() override;
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override;
    void flush() override;
    // The chosen path's; for the portal, which cannot tell, the window's X
    // display's: XWayland repeats keys as the compositor does.
    std::int32_t repeatDelayMs() override;

    // A session whose keys should take a Wayland path: WAYLAND_DISPLAY is
    // set, or XDG_SESSION_TYPE says wayland.
    [[nodiscard]] static bool waylandSession();

private:
    [[nodiscard]] Opening choose();
    [[nodiscard]] Opening openXTest(bool wayland);
    // The portal's answer: the desktop has none; XTest answers instead.
    void portalUnavailable();
    // Passes the chosen path's answer on.
    void adopt(std::unique_ptr<KeyInjector> chosen);
    // Watches the virtual keyboard's connection (fd), none for -1.
    void watchKeyboard(int fd);

    Message lost_;
    Message notice_;
    WindowHandle window_;
    bool withX11_;
    std::unique_ptr<KeyInjector> chosen_;
    std::unique_ptr<KeyInjector> retired_;  // a path given up from inside its own call
    wayland::VirtualKeyboardInjector* keyboard_ = nullptr;  // chosen_, when it is that
    bool portal_ = false;                                   // chosen_ is the portal
    std::unique_ptr<QSocketNotifier> watch_;
};

}  // namespace tippomat::qt
