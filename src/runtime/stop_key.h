#pragma once

#include <functional>
#include <string>
#include <utility>

namespace tippomat {

// A key taken from the whole desktop, so that the user can stop the cycle
// from whichever window has the focus.
//
// take() asks the desktop for the key. Held: every press of it, in the
// windows the answer names (this program's own included), calls onPressed
// once, on the window's thread, and reaches no other program, until
// giveBack(). Not held (another program holds it, the user refused it, the
// desktop offers no such thing): nothing is held and onPressed is not
// called. Where the desktop asks the user or answers later, take() answers
// Asking at once and the answer comes through onAnswer, on the window's
// thread; the window stays live meanwhile.
class StopKey {
public:
    // Where the presses of a held key are seen.
    enum class Reach {
        EveryWindow,  // whichever window has the focus
        X11Windows,   // the windows of X11 programs only (XWayland on a Wayland session)
    };
    // Why the key is not held.
    enum class Lack {
        TakenElsewhere,  // another program holds it
        Refused,         // the user said no when the desktop asked
        NotOffered,      // the desktop has no way to take a key from every window
        Lost,            // the desktop took a held key back
    };

    struct Answer {
        enum class State { Held, Asking, NotHeld };
        State state = State::NotHeld;
        Reach reach = Reach::EveryWindow;  // where a held key is seen
        // A held key as the desktop names it, where the user may have chosen
        // another one than F6; empty: F6.
        std::u16string trigger;
        Lack lack = Lack::TakenElsewhere;  // why the key is not held

        [[nodiscard]] static Answer held(Reach reach = Reach::EveryWindow,
                                         std::u16string trigger = {}) {
            return {State::Held, reach, std::move(trigger), Lack::TakenElsewhere};
        }
        [[nodiscard]] static Answer asking() { return {State::Asking, {}, {}, {}}; }
        [[nodiscard]] static Answer notHeld(Lack lack) { return {State::NotHeld, {}, {}, lack}; }
    };

    virtual ~StopKey() = default;
    [[nodiscard]] virtual Answer take() = 0;
    // Gives the key back: other programs get it again. A question take()
    // left open is withdrawn, and onAnswer is not called for it. Nothing
    // happens when nothing is held or asked.
    virtual void giveBack() = 0;

    // Set by the one who takes the key.
    std::function<void()> onPressed;
    // The answer to a take() that answered Asking; also NotHeld with Lost
    // when the desktop takes a held key back.
    std::function<void(const Answer&)> onAnswer;
};

}  // namespace tippomat
