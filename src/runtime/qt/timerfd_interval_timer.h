#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

#include "runtime/interval_timer.h"

class QSocketNotifier;

namespace tippomat::qt {

// The window's interval timer on a Linux timerfd (CLOCK_MONOTONIC, absolute
// deadlines) watched by the Qt event loop through a QSocketNotifier, so ticks
// come within a fraction of a millisecond of when they are due, also while a
// nested event loop (a message box) runs.
//
// Deadlines are kept on a grid: without a new setting, each tick is due one
// period after the previous tick was due, not after it was handled. A period
// set from inside the tick handler counts from the due time of that tick, as
// the handler logically runs at its tick; a setting outside a tick counts from
// the moment of the call. Handling latency therefore never adds up from one
// key to the next. When a deadline computed that way has already passed by a
// whole period (the process was stalled), it counts from now instead, so a
// stall never makes a burst of ticks.
class TimerfdIntervalTimer final : public IntervalTimer {
public:
    TimerfdIntervalTimer();
    ~TimerfdIntervalTimer() override;
    TimerfdIntervalTimer(const TimerfdIntervalTimer&) = delete;
    TimerfdIntervalTimer& operator=(const TimerfdIntervalTimer&) = delete;

    [[nodiscard]] std::int32_t period() const override { return period_; }
    void setPeriod(std::int32_t milliseconds) override;
    [[nodiscard]] bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    // Runs at every tick, on the thread of the event loop.
    std::function<void()> onTick;

    // Stops delivering ticks for good (the window is closing), whatever the
    // enabled flag says.
    void shutDown();

private:
    void arm(const timespec& base);
    void disarm();
    void readable();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::int32_t period_ = 0;
    bool enabled_ = false;
    bool shutDown_ = false;
    bool armed_ = false;
    timespec due_{};       // the deadline the timerfd is armed for
    bool inTick_ = false;  // the tick handler is running
    timespec tickDue_{};   // when the tick being handled was due
};

}  // namespace tippomat::qt
