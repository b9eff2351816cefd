#pragma once

#include <functional>

namespace tippomat {

// A key taken from the whole desktop, so that the user can stop the cycle
// from whichever window has the focus.
//
// take() asks the desktop for the key. When it answers true the key is held:
// every press of it, whichever window has the focus (this program's own
// included), calls onPressed once, on the window's thread, and reaches no
// other program, until giveBack(). When the key cannot be taken (another
// program holds it, or the desktop offers no such thing) take() answers
// false, nothing is held and onPressed is not called.
class StopKey {
public:
    virtual ~StopKey() = default;
    [[nodiscard]] virtual bool take() = 0;
    // Gives the key back: other programs get it again. Nothing happens when
    // it is not held.
    virtual void giveBack() = 0;
    // Whether a held key is seen from every window of the desktop; false
    // where it is seen from some programs' windows only (X11 programs on a
    // Wayland session).
    [[nodiscard]] virtual bool everyWindow() const { return true; }

    // Set by the one who takes the key.
    std::function<void()> onPressed;
};

}  // namespace tippomat
