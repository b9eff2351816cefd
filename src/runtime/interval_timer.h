#pragma once

#include <cstdint>

namespace tippomat {

// A timer owned by the window, ticking on the window's thread.
//
// - setEnabled(true) on a disabled timer starts the ticks, the first one
//   period later; setEnabled(false) ends them and no tick follows, not even
//   one that was already due.
// - setPeriod on an enabled timer restarts the count: the next tick comes one
//   new period after the call. Without a new setting, each tick follows the
//   previous one by one period.
// - A period of 0 (or below) delivers no ticks.
// - period() and enabled() read back exactly what was last set.
class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;
    [[nodiscard]] virtual std::int32_t period() const = 0;
    virtual void setPeriod(std::int32_t milliseconds) = 0;
    [[nodiscard]] virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

}  // namespace tippomat
