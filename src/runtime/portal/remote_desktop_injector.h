#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/key_injector.h"

namespace tippomat::portal {

// Types characters through the desktop's RemoteDesktop portal
// (org.freedesktop.portal.RemoteDesktop on the session bus), the way into
// native Wayland windows on desktops without a virtual keyboard protocol
// (GNOME, KDE Plasma).
//
// The first open() asks the desktop for a remote session with a keyboard:
// CreateSession, SelectDevices and Start, each answered by the portal's
// Response signal; at Start the desktop asks the user. While the answers are
// awaited the window repaints but takes no input. Each character then goes
// out as its keysym, pressed and released (NotifyKeyboardKeysym): the
// compositor picks the key and the Shift level on the user's layout.
//
// Nothing is kept between runs: no restore token is asked for, so the desktop
// asks again at the first Start of every run. When the desktop ends the
// session (the user stopped the sharing, the portal went away) the handler
// given to the constructor gets a German message; the next open() asks anew.
class RemoteDesktopSession;

class RemoteDesktopInjector final : public KeyInjector {
public:
    using LostHandler = std::function<void(std::u16string why)>;

    // Whether the session bus has the portal with the RemoteDesktop interface
    // and it offers a keyboard. May start the portal service (D-Bus
    // activation); asks the user nothing.
    [[nodiscard]] static bool offered();

    // Does not touch the bus: the portal is first asked at open().
    explicit RemoteDesktopInjector(LostHandler lost);
    ~RemoteDesktopInjector() override;
    RemoteDesktopInjector(const RemoteDesktopInjector&) = delete;
    RemoteDesktopInjector& operator=(const RemoteDesktopInjector&) = delete;

    Opening open() override;
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override { return {}; }

private:
    void sessionEnded();

    LostHandler lost_;
    std::unique_ptr<RemoteDesktopSession> session_;
};

}  // namespace tippomat::portal
