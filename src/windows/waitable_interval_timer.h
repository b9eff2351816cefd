#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/interval_timer.h"
#include "runtime/tick_deadlines.h"

namespace tippomat::win32 {

// The interval timer of the window, on a waitable timer instead of SetTimer
// (which ticks on the 10 to 16 ms system clock). When each tick is due is
// TickDeadlines' rule, kept on the window's thread. A waiter thread sleeps on
// a high-resolution waitable timer (on Windows before 10 1803: a plain one
// with the system timer raised to 1 ms) until the rule's wake-up time, spins
// the rest on the performance counter, and posts the tick to the window, so
// ticks also arrive while a modal loop runs (a window drag, a message box).
// The window hands every posted tick back to deliverTick(), which runs the
// handler on the window's thread when the rule says a tick is due: a tick
// posted before a disable or a new period finds none and is dropped. The
// waiter posts once per due time and runs no code of the program.
class WaitableIntervalTimer final : public IntervalTimer {
public:
    WaitableIntervalTimer(HWND window, UINT tickMessage);
    ~WaitableIntervalTimer() override;
    WaitableIntervalTimer(const WaitableIntervalTimer&) = delete;
    WaitableIntervalTimer& operator=(const WaitableIntervalTimer&) = delete;

    [[nodiscard]] std::int32_t period() const override { return deadlines_.period(); }
    void setPeriod(std::int32_t milliseconds) override;
    [[nodiscard]] bool enabled() const override { return deadlines_.enabled(); }
    void setEnabled(bool enabled) override;

    // For the window procedure, at every tick message: calls onTick when a
    // tick is due.
    template <typename OnTick>
    void deliverTick(OnTick&& onTick) {
        if (deadlines_.deliverDue(onTick)) {
            publish();
        }
    }

    // False when the system had no high-resolution waitable timer.
    [[nodiscard]] bool highResolution() const { return highResolution_; }

private:
    // What the waiter works to, a new generation at every change.
    struct Schedule {
        std::uint64_t generation = 0;
        std::optional<TickDeadlines::Time> wakeAt;
        TickDeadlines::Time due{};
        bool quit = false;
    };

    void publish();
    void waiterLoop();

    HWND window_;
    UINT tickMessage_;
    TickDeadlines deadlines_;  // the window thread's

    // Shared with the waiter.
    std::mutex mutex_;
    Schedule schedule_;

    HANDLE timer_ = nullptr;
    HANDLE wake_ = nullptr;  // auto-reset: the schedule changed
    bool highResolution_ = false;
    std::thread waiter_;
};

}  // namespace tippomat::win32
