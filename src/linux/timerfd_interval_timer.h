#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/interval_timer.h"
#include "runtime/tick_deadlines.h"

class QSocketNotifier;

namespace tippomat::qt {

// The window's interval timer on a Linux timerfd (CLOCK_MONOTONIC, absolute
// deadlines) watched by the Qt event loop through a QSocketNotifier, so ticks
// also come while a nested event loop (a message box) runs.
//
// When each tick is due is TickDeadlines' rule. The timerfd wakes the event
// loop at the rule's wake-up time, shortly before the tick is due; the tick
// handler then spins the rest on the same clock and runs on the event loop's
// thread exactly at the due time.
class TimerfdIntervalTimer final : public IntervalTimer {
public:
    // logName: the word before each period in the test builds' wait log
    // (TIPPOMAT_WAIT_LOG), which tells the timers apart.
    explicit TimerfdIntervalTimer(const char* logName = "tippomat-wait");
    ~TimerfdIntervalTimer() override;
    TimerfdIntervalTimer(const TimerfdIntervalTimer&) = delete;
    TimerfdIntervalTimer& operator=(const TimerfdIntervalTimer&) = delete;

    [[nodiscard]] std::int32_t period() const override { return deadlines_.period(); }
    void setPeriod(std::int32_t milliseconds) override;
    [[nodiscard]] bool enabled() const override { return deadlines_.enabled(); }
    void setEnabled(bool enabled) override;

    // Runs at every tick, on the thread of the event loop.
    std::function<void()> onTick;

    // Stops delivering ticks for good (the window is closing), whatever the
    // enabled flag says.
    void shutDown();

private:
    void arm();
    void readable();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    TickDeadlines deadlines_;
    const char* logName_;
    bool shutDown_ = false;
};

}  // namespace tippomat::qt
