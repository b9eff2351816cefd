#pragma once

#include <cstdint>
#include <functional>

#include "runtime/button.h"
#include "runtime/interval_timer.h"
#include "runtime/stop_key.h"

namespace tippomat {

// Timer1 as Form1 sees it: the window's timer, with the stop key following
// its enabled flag. The cycle runs exactly while Timer1 is enabled, so the
// key is taken when the flag goes on and given back when it goes off, and
// every way of starting and stopping is covered wherever it comes from: a
// click, the key itself, a bound that cannot be used, a keystroke path that
// fails or goes away. Command2's tooltip names the key only while it is held.
//
// A press of the key while the cycle runs has the effect of a click on
// Command2; a press that arrives once the cycle has stopped (a key held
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
    [[nodiscard]] bool enabled() const override { return timer_.enabled(); }
    void setEnabled(bool enabled) override;

    // The key is taken from the desktop.
    [[nodiscard]] bool held() const { return held_; }

private:
    void follow();
    void pressed();

    IntervalTimer& timer_;
    Button& command2_;
    StopKey& key_;
    std::function<void()> clickCommand2_;
    bool held_ = false;
};

}  // namespace tippomat
