#pragma once

#include <memory>
#include <string>

#include "runtime/stop_key.h"

namespace tippomat::x11 {

// F6 taken from the X11 desktop: a passive grab of the key on the root
// window, so that a press reaches this program whichever window has the
// focus, and no other client. The grab is made for F6 alone and for F6 with
// Caps Lock, Num Lock or both locked, since a locked modifier is part of the
// state a grab must match; F6 with Shift, Ctrl or Alt held stays the focused
// window's. The connection is its own, watched by the Qt event loop.
//
// When another client holds one of these grabs the server refuses with
// BadAccess: take() then gives back what it got and answers that another
// program holds the key. The server answers at once and asks nobody.
class RootGrabStopKey final : public StopKey {
public:
    // The connection to the named display (the one the window is on;
    // empty: $DISPLAY) is opened at the first take(). On a Wayland session
    // the display is XWayland's, whose grab sees the keys of X11 windows
    // only: waylandSession says so.
    explicit RootGrabStopKey(std::string displayName, bool waylandSession = false);
    ~RootGrabStopKey() override;
    RootGrabStopKey(const RootGrabStopKey&) = delete;
    RootGrabStopKey& operator=(const RootGrabStopKey&) = delete;

    [[nodiscard]] Answer take() override;
    void giveBack() override;

private:
    bool connect();

    struct State;
    std::string displayName_;
    bool waylandSession_;
    std::unique_ptr<State> state_;
};

}  // namespace tippomat::x11
