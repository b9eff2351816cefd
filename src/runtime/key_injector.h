#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tippomat {

// Types a key into whichever window has the keyboard focus, as if the user
// pressed it, and returns without waiting for the key to be processed.
// The program passes one ASCII letter or digit; an upper-case letter is
// typed with Shift held.
//
// A key goes down with press() and up with release(), so that it can be held
// for a moment: programs that look at which keys are down, rather than at
// the characters typed, see it then. Whatever press() needed around the key
// (Shift, a modifier of the user's let up) lasts until release().
//
// A keystroke path can be unable to type: the desktop has no way in, the user
// refused it, or it went away during a run. The calls then return a complete
// German message for the user (what happened, what to do); an empty text
// means all is well.
class KeyInjector {
public:
    // What open() answers.
    struct Opening {
        enum class State {
            Ready,   // the keys may go
            Asking,  // the desktop asks the user; onAnswer brings the answer
            Failed,  // the path cannot type: problem says why
        };
        State state = State::Ready;
        std::u16string problem;

        [[nodiscard]] static Opening ready() { return {}; }
        [[nodiscard]] static Opening asking() { return {State::Asking, {}}; }
        [[nodiscard]] static Opening failed(std::u16string why) {
            return {State::Failed, std::move(why)};
        }
        // Failed when `why` says something, else ready.
        [[nodiscard]] static Opening from(std::u16string why) {
            return why.empty() ? ready() : failed(std::move(why));
        }
    };

    virtual ~KeyInjector() = default;

    // Makes the path ready to type; called at every Start before the cycle
    // runs. Opens it the first time and is cheap once it is open. Where the
    // desktop asks the user first, it answers Asking at once and the answer
    // comes later through onAnswer, on the window's thread; the window stays
    // live meanwhile.
    [[nodiscard]] virtual Opening open() = 0;
    // Withdraws a question open() left asking: the desktop's dialog goes and
    // onAnswer is not called for it, whatever the user does afterwards.
    // Nothing happens when no question is open.
    virtual void withdraw() {}

    // The key of `text` goes down (with what it needs around it).
    [[nodiscard]] virtual std::u16string press(std::u16string_view text) = 0;
    // What press() put down goes up, and what it changed around the key is
    // undone. Nothing happens when no key is down.
    [[nodiscard]] virtual std::u16string release() = 0;

    // The desktop's auto-repeat delay in ms: how long a key may stay down
    // before the desktop types it again. 0 when keys do not repeat or the
    // path cannot tell. Read at every Start, once open() has answered Ready
    // or the desktop has said yes.
    [[nodiscard]] virtual std::int32_t repeatDelayMs() { return 0; }

    // What press() and release() sent has left the program when this
    // returns (waiting a moment at most), also where a path hands it to
    // another thread to send: called before the program stops itself.
    virtual void flush() {}

    // Down and up at once.
    [[nodiscard]] std::u16string type(std::u16string_view text) {
        std::u16string problem = press(text);
        std::u16string up = release();
        return problem.empty() ? up : problem;
    }

    // The answer to the question of open(): empty when the keys may go, else
    // the message for the user. Set by the window.
    std::function<void(std::u16string problem)> onAnswer;
};

}  // namespace tippomat
