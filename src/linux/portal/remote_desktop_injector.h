#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linux/key_guard/key_guard_link.h"
#include "linux/portal/remote_desktop_session.h"
#include "runtime/key_injector.h"

namespace tippomat::portal {

// Types characters through the desktop's RemoteDesktop portal
// (org.freedesktop.portal.RemoteDesktop on the session bus), the way into
// native Wayland windows on desktops without a virtual keyboard protocol
// (GNOME, KDE Plasma).
//
// The first open() answers Asking at once and asks the desktop for a remote
// session with a keyboard in the background (RemoteDesktopSession); at its
// Start the desktop asks the user. The answer comes through onAnswer; the
// window stays live meanwhile, and withdraw() takes the question back. Each
// character then goes out as its keysym (NotifyKeyboardKeysym), down at
// press() and up at release(): the compositor picks the key and the Shift
// level on the user's layout.
//
// Nothing is kept between runs: no restore token is asked for, so the desktop
// asks again at the first Start of every run. (The portals of Debian 12 offer
// none for a remote desktop: their RemoteDesktop is of version 1.)
//
// The key guard (tippomat-keyguard, its portal side) runs while a session
// does, told of each keysym that goes down and up and given a copy of the
// session's bus connection: it lets a key up when this process cannot
// (portal_key_guard.cpp says how on each desktop). When the session ends during a
// run (the desktop ended it, the portal went away, it refused a key) the
// handler given to the constructor gets a German message; the next open()
// asks anew.
class RemoteDesktopInjector final : public KeyInjector {
public:
    using LostHandler = std::function<void(std::u16string why)>;
    // The desktop has no portal that offers a keyboard: another path should
    // type. Called instead of onAnswer; without it onAnswer tells the user.
    using Unavailable = std::function<void()>;

    // Who asks the desktop, read at each new question (the window exists by then).
    using Asker = std::function<RemoteDesktopSession::Asker()>;

    // Does not touch the bus: the portal is first asked at open().
    explicit RemoteDesktopInjector(LostHandler lost, Unavailable unavailable = {},
                                   Asker asker = {});
    ~RemoteDesktopInjector() override;
    RemoteDesktopInjector(const RemoteDesktopInjector&) = delete;
    RemoteDesktopInjector& operator=(const RemoteDesktopInjector&) = delete;

    Opening open() override;
    void withdraw() override;
    std::u16string press(std::u16string_view text) override;
    std::u16string release() override;
    // The keys' calls are sent by the bus connection's own thread: waits
    // (a quarter of a second at most) until they have left.
    void flush() override;

private:
    // Closes the session and lets it go once the event loop is back.
    struct SessionEnd {
        void operator()(RemoteDesktopSession* session) const;
    };

    void answered(const RemoteDesktopSession::Result& result);
    void ended(RemoteDesktopSession::Ending ending, const QString& detail);

    LostHandler lost_;
    Unavailable unavailable_;
    Asker asker_;
    keyguard::KeyGuardLink guard_;
    std::unique_ptr<RemoteDesktopSession, SessionEnd> session_;
    std::vector<std::uint32_t> held_;  // the keysyms down, in the order pressed
    std::u16string over_;              // why the last session ended
};

}  // namespace tippomat::portal
