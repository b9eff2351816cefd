#pragma once

#include <cstdint>
#include <functional>

#include "runtime/button.h"
#include "runtime/interval_timer.h"
#include "runtime/stop_key.h"

namespace tippomat {

// Timer1 as Form1 sees it: the window's timer, with the stop key following
// the run. The key is wanted exactly while Command2 stops something: while
// Timer1 is enabled (the cycle runs), and while the keystroke path's
// question to the desktop is open (see KeysQuestionWatch); it is taken when
// it becomes wanted and given back when it no longer is, whichever way the
// cycle starts or stops: a click, the key itself, a bound that cannot be
// used, a keystroke path that fails or goes away, the desktop's answer.
//
// A desktop may ask the user before it hands the key out. The cycle then
// waits for that answer as it waits for the keystroke path's: Timer1 reads
// enabled, but its ticks start only once the desktop has answered, the first
// one a period later; a refusal leaves the cycle running without the key.
//
// Command2's tooltip says what the key does while Command2 reads "Stopp":
// stops the cycle from every window, from X11 windows only, not at all (and
// why), or not known yet (the desktop asks); no tooltip while stopped.
//
// A press of the key while it is wanted has the effect of a click on
// Command2; a press that arrives once it is no longer wanted (a key held
// down, repeating) does nothing.
class StopKeyRule final : public IntervalTimer {
public:
    // clickCommand2: what a press does, the click on Command2 as the window
    // delivers it.
    StopKeyRule(IntervalTimer& timer, Button& command2, StopKey& key,
                std::function<void()> clickCommand2);
    // The window is going: the key goes back to the desktop.
    ~StopKeyRule() override;
    StopKeyRule(const StopKeyRule&) = delete;
    StopKeyRule& operator=(const StopKeyRule&) = delete;

    [[nodiscard]] std::int32_t period() const override { return timer_.period(); }
    void setPeriod(std::int32_t milliseconds) override { timer_.setPeriod(milliseconds); }
    [[nodiscard]] bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    // The keystroke path's question to the desktop: open from the Start that
    // asked until it is withdrawn or answered. An answer closes it without
    // following: the handler of the answer starts or stops the cycle, and
    // follow() comes after it.
    void questionOpened();
    void questionWithdrawn();
    void questionAnswered() { questionOpen_ = false; }
    // Takes or gives back the key as the run wants it.
    void follow();

    // The key is taken from the desktop.
    [[nodiscard]] bool held() const { return state_ == State::Held; }

private:
    enum class State { Free, Asking, Held, NotHeld };

    [[nodiscard]] bool wanted() const { return enabled_ || questionOpen_; }
    // The window's timer ticks while the cycle runs and the desktop is not
    // asking about the key.
    [[nodiscard]] bool ticking() const { return enabled_ && state_ != State::Asking; }
    void followKey();
    void adopt(const StopKey::Answer& answer);
    void answered(const StopKey::Answer& answer);
    // The window's timer as ticking() says, changed only where it differs.
    void syncTimer();
    void pressed();

    IntervalTimer& timer_;
    Button& command2_;
    StopKey& key_;
    std::function<void()> clickCommand2_;
    bool enabled_ = false;       // Timer1's flag as Form1 set it
    bool questionOpen_ = false;  // the keystroke path's question
    State state_ = State::Free;
};

}  // namespace tippomat
