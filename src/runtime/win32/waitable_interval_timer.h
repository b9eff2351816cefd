#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <thread>

#include "runtime/interval_timer.h"

namespace tippomat::win32 {

// The interval timer of the window, on a waitable timer instead of SetTimer
// (which ticks on the 10 to 16 ms system clock). A waiter thread sleeps on a
// high-resolution waitable timer (on Windows before 10 1803: a plain one with
// the system timer raised to 1 ms) until 1 ms before the tick is due, spins
// the rest on the performance counter, and posts the tick to the window, so
// ticks also arrive while a modal loop runs (a window drag, a message box).
// The window hands every posted tick back to deliverTick(), which runs the
// handler on the window's thread: the waiter runs no code of the program.
//
// Every enable, disable and new period starts a new generation; a tick
// posted for an older one is dropped, so after setEnabled(false) no tick is
// delivered, not even one already in the queue.
//
// Times are counted on the performance counter. A period set while a tick is
// being handled counts from the moment that tick was due, not from the
// moment of handling, so the waits of a chain add up exactly; set at any
// other time it counts from now. Without a new setting, ticks follow each
// other one period apart; if the waiter falls a whole period behind (the
// machine slept), the missed ticks are dropped, not made up in a burst.
class WaitableIntervalTimer final : public IntervalTimer {
public:
    WaitableIntervalTimer(HWND window, UINT tickMessage);
    ~WaitableIntervalTimer() override;
    WaitableIntervalTimer(const WaitableIntervalTimer&) = delete;
    WaitableIntervalTimer& operator=(const WaitableIntervalTimer&) = delete;

    [[nodiscard]] std::int32_t period() const override { return period_; }
    void setPeriod(std::int32_t milliseconds) override;
    [[nodiscard]] bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    // For the window procedure, given the tick message's parameters: calls
    // onTick when the tick belongs to the running generation. A tick that
    // arrives while one is handled (through a modal loop) is dropped.
    template <typename OnTick>
    void deliverTick(WPARAM generation, LPARAM due, OnTick&& onTick) {
        if (!enabled_ || inTick_ || generation != generation_) {
            return;
        }
        inTick_ = true;
        tickDue_ = static_cast<std::int64_t>(due);
        onTick();
        inTick_ = false;
    }

    // False when the system had no high-resolution waitable timer.
    [[nodiscard]] bool highResolution() const { return highResolution_; }

private:
    struct Schedule {
        WPARAM generation = 0;
        bool active = false;       // enabled with a period above 0
        std::int64_t due = 0;      // counter ticks
        std::int64_t period = 0;   // counter ticks
        bool quit = false;
    };

    void arm(std::int64_t base);
    void publish(const Schedule& schedule);
    void waiterLoop();
    [[nodiscard]] std::int64_t now() const;

    HWND window_;
    UINT tickMessage_;
    std::int64_t frequency_ = 1;

    // The window thread's side.
    std::int32_t period_ = 0;
    bool enabled_ = false;
    bool inTick_ = false;
    std::int64_t tickDue_ = 0;
    WPARAM generation_ = 0;

    // Shared with the waiter.
    std::mutex mutex_;
    Schedule schedule_;

    HANDLE timer_ = nullptr;
    HANDLE wake_ = nullptr;  // auto-reset: the schedule changed
    bool highResolution_ = false;
    std::thread waiter_;
};

}  // namespace tippomat::win32
