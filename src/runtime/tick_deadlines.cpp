#include "runtime/tick_deadlines.h"

#include <algorithm>

namespace tippomat {

void TickDeadlines::setPeriod(std::int32_t milliseconds) {
    period_ = milliseconds;
    if (enabled_) {
        const Time now = clock_();
        countFrom(inTick_ ? tickDue_ : now, now);
    }
}

void TickDeadlines::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        const Time now = clock_();
        countFrom(now, now);
    } else {
        due_.reset();
    }
}

std::optional<TickDeadlines::Time> TickDeadlines::wakeAt() const {
    if (!due_) {
        return std::nullopt;
    }
    return *due_ - spinMargin();
}

TickDeadlines::Time TickDeadlines::spinMargin() const {
    const Time quarter = Time(std::chrono::milliseconds(std::max<std::int32_t>(period_, 0))) / 4;
    return std::min(spinMargin_, quarter);
}

bool TickDeadlines::woken() const {
    const std::optional<Time> wake = wakeAt();
    return enabled_ && !inTick_ && wake && clock_() >= *wake;
}

void TickDeadlines::spinUntil(Time until, const Clock& clock) {
    while (clock() < until) {
    }
}

bool TickDeadlines::beginTick() {
    if (!enabled_ || inTick_ || !due_) {
        return false;
    }
    const Time now = clock_();
    if (now < *due_) {
        return false;
    }
    inTick_ = true;
    tickDue_ = *due_;
    countFrom(tickDue_, now);
    return true;
}

void TickDeadlines::endTick() {
    inTick_ = false;
    if (due_) {
        // A tick that fell due while this one was handled is dropped.
        const Time now = clock_();
        if (*due_ <= now) {
            countFrom(now, now);
        }
    }
}

void TickDeadlines::countFrom(Time base, Time now) {
    if (period_ <= 0) {
        due_.reset();
        return;
    }
    const Time period = std::chrono::milliseconds(period_);
    Time next = base + period;
    if (next <= now) {
        next = now + period;
    }
    due_ = next;
}

}  // namespace tippomat
