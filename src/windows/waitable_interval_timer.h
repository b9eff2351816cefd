#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "runtime/interval_timer.h"
#include "runtime/tick_deadlines.h"

namespace tippomat::win32 {

// The interval timer of the window, on a waitable timer instead of SetTimer
// (which ticks on the 10 to 16 ms system clock). When each tick is due is
// TickDeadlines' rule, kept on the window's thread. A waiter thread sleeps on
// a high-resolution waitable timer (on Windows before 10 1803: a plain one
// with the system timer raised to 1 ms) until the rule's wake-up time, the
// spin margin before the tick is due, and posts the tick to the window, so
// ticks also arrive while a modal loop runs (a window drag, a message box).
// The window hands every posted tick to deliverTick(), which, when the rule
// says the wake-up time has come, lets the window get ready for the tick,
// spins the rest on the performance counter and runs the handler at the due
// time, on the window's thread: the way from the waiter to the window (a
// message through the system, under Wine a request to the Wine server and a
// wake-up of the window's thread) lies before the due time, not after it. A
// tick posted before a disable or a new period finds none and is dropped.
// The waiter posts once per wake-up time and runs no code of the program.
//
// spinMargin: how long before a tick is due the waiter wakes (at most a
// quarter of the period); 0 for ticks that need no precision, which then
// arrive as late as the system wakes the waiter, without a spin.
class WaitableIntervalTimer final : public IntervalTimer {
public:
    WaitableIntervalTimer(HWND window, UINT tickMessage,
                          TickDeadlines::Time spinMargin = TickDeadlines::kSpinMargin);
    ~WaitableIntervalTimer() override;
    WaitableIntervalTimer(const WaitableIntervalTimer&) = delete;
    WaitableIntervalTimer& operator=(const WaitableIntervalTimer&) = delete;

    [[nodiscard]] std::int32_t period() const override { return deadlines_.period(); }
    void setPeriod(std::int32_t milliseconds) override;
    [[nodiscard]] bool enabled() const override { return deadlines_.enabled(); }
    void setEnabled(bool enabled) override;

    // For the window procedure, at every tick message: when the wake-up time
    // of a tick has come, calls beforeTick, spins to the due time and calls
    // onTick.
    template <typename BeforeTick, typename OnTick>
    void deliverTick(BeforeTick&& beforeTick, OnTick&& onTick) {
        if (!deadlines_.woken()) {
            return;
        }
        beforeTick();
        spinToDue();
        if (deadlines_.deliverDue(onTick)) {
            publish();
        }
    }
    template <typename OnTick>
    void deliverTick(OnTick&& onTick) {
        deliverTick([] {}, std::forward<OnTick>(onTick));
    }

    // False when the system had no high-resolution waitable timer.
    [[nodiscard]] bool highResolution() const { return highResolution_; }

private:
    // What the waiter works to, a new generation at every change.
    struct Schedule {
        std::uint64_t generation = 0;
        std::optional<TickDeadlines::Time> wakeAt;
        bool quit = false;
    };

    // Tells the waiter of a new wake-up time, if it changed.
    void publishChange(std::optional<TickDeadlines::Time> wakeBefore);
    void publish();
    void spinToDue() const;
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
