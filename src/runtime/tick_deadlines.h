#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace tippomat {

// The deadlines of the window's interval timer (see interval_timer.h), worked
// out in one place for every desktop. A platform timer keeps one of these,
// sleeps until wakeAt(), spins the last stretch to due() with spinUntil(),
// and hands the tick to deliverDue() on the window's thread.
//
// Times are durations since an arbitrary start of a monotonic clock that the
// platform passes in (the tests pass a virtual one).
//
// The rule:
// - Enabling a disabled timer: the first tick is due one period later.
//   Enabling an enabled one changes nothing.
// - A new period on an enabled timer restarts the count. Set while a tick is
//   being handled, it counts from the moment that tick was due (the handler
//   logically runs at its tick), so handling time never adds up from one
//   tick to the next; set at any other time it counts from now.
// - Without a new setting, each tick is due one period after the previous
//   one was due, not after it was handled.
// - A period of 0 or below: no tick is due.
// - Disabling: no tick is due, and a wake-up already under way finds none.
//
// Stalls: a deadline is never set in the past. When the next due time has
// already passed as it is worked out (the tick being delivered is a period
// or more late: the process was held up), the next tick is due one period
// after now: the missed ticks are dropped, never made up in a burst of keys.
//
// Nesting: a tick is never delivered while another one is being handled
// (the handler may run a nested event loop, a message box). A tick that falls
// due meanwhile is dropped like a tick missed in a stall: when the handler
// returns, the next tick is due one period after that.
//
// The last stretch: the operating system wakes a sleeper up to a fraction of
// a millisecond late, and later under load. A platform timer therefore stops
// sleeping spinMargin() before the tick is due and spins the rest on the
// clock; the margin is kSpinMargin unless the platform asks for another (a
// longer one where its wake-ups come later, none for ticks that need no
// precision), and never more than a quarter of the period, so a cycle of long
// waits spins about a millisecond a tick, and a cycle of 1 ms waits still
// leaves the thread three quarters of its time.
class TickDeadlines {
public:
    using Time = std::chrono::nanoseconds;
    using Clock = std::function<Time()>;

    static constexpr Time kSpinMargin = std::chrono::milliseconds(1);

    explicit TickDeadlines(Clock clock, Time spinMargin = kSpinMargin)
        : clock_(std::move(clock)), spinMargin_(spinMargin) {}

    [[nodiscard]] std::int32_t period() const { return period_; }
    void setPeriod(std::int32_t milliseconds);
    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // When the next tick is due; empty when none is.
    [[nodiscard]] std::optional<Time> due() const { return due_; }
    // When to stop sleeping for that tick and start spinning.
    [[nodiscard]] std::optional<Time> wakeAt() const;
    // How long before a tick is due the sleep ends, for the present period.
    [[nodiscard]] Time spinMargin() const;
    // True while the handler of a tick runs.
    [[nodiscard]] bool inTick() const { return inTick_; }
    // True when the wake-up time of a tick has come and no tick is being
    // handled: the time to spin to due() and deliver it.
    [[nodiscard]] bool woken() const;

    // Runs onTick when a tick is due by now and none is being handled; then
    // works out the next due time. Returns whether it ran. The handler may
    // set the period, disable or enable the timer.
    template <typename OnTick>
    bool deliverDue(OnTick&& onTick) {
        if (!beginTick()) {
            return false;
        }
        const EndTick end{*this};
        onTick();
        return true;
    }

    // Spins on the clock until `until` (returns at once when it has passed).
    static void spinUntil(Time until, const Clock& clock);

private:
    // Ends the tick on every way out of the handler.
    class EndTick {
    public:
        explicit EndTick(TickDeadlines& deadlines) : deadlines_(deadlines) {}
        EndTick(const EndTick&) = delete;
        EndTick& operator=(const EndTick&) = delete;
        ~EndTick() { deadlines_.endTick(); }

    private:
        TickDeadlines& deadlines_;
    };

    bool beginTick();
    void endTick();
    // The next tick one period after `base`, or after now if that has passed.
    void countFrom(Time base, Time now);

    Clock clock_;
    Time spinMargin_;
    std::int32_t period_ = 0;
    bool enabled_ = false;
    std::optional<Time> due_;
    bool inTick_ = false;
    Time tickDue_{};  // when the tick being handled was due
};

}  // namespace tippomat
