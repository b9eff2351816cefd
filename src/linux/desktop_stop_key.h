#pragma once

#include <functional>
#include <memory>
#include <string>

#include "linux/portal/global_shortcuts_session.h"
#include "runtime/stop_key.h"

namespace tippomat::x11 {
class RootGrabStopKey;
}

namespace tippomat::qt {

// F6 taken the best way this desktop offers, at each take():
// - on an X11 session, a grab on the X server: seen from every window;
// - on a Wayland session, a shortcut of the desktop's GlobalShortcuts portal
//   where it has one (KDE Plasma, GNOME from 48): seen from every window,
//   and the desktop may ask the user first (take() answers Asking, the
//   answer comes through onAnswer); where it has none (GNOME 43, wlroots
//   compositors) or the portal fails, the grab on XWayland: seen from X11
//   windows only; without an X display (the window on Wayland itself)
//   nothing. A portal found without the interface is not asked again.
class DesktopStopKey final : public StopKey {
public:
    using Asker = std::function<portal::GlobalShortcutsSession::Asker()>;

    // x11Display: the X display's name (empty: $DISPLAY); withX11: the
    // window is on it, so it can be reached; asker: who asks the portal,
    // read at each new question.
    DesktopStopKey(std::string x11Display, bool waylandSession, bool withX11, Asker asker);
    ~DesktopStopKey() override;
    DesktopStopKey(const DesktopStopKey&) = delete;
    DesktopStopKey& operator=(const DesktopStopKey&) = delete;

    [[nodiscard]] Answer take() override;
    void giveBack() override;

private:
    // Closes the portal session and lets it go once the event loop is back.
    struct SessionEnd {
        void operator()(portal::GlobalShortcutsSession* session) const;
    };
    enum class Portal { Unknown, Offered, Absent };

    [[nodiscard]] Answer grab();
    void answered(const portal::GlobalShortcutsSession::Result& result);
    void pressed();

    bool waylandSession_;
    bool withX11_;
    Asker asker_;
    std::unique_ptr<x11::RootGrabStopKey> grab_;
    std::unique_ptr<portal::GlobalShortcutsSession, SessionEnd> shortcut_;
    Portal portal_ = Portal::Unknown;
};

}  // namespace tippomat::qt
