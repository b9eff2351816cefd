#pragma once

#include <cstdint>

namespace tippomat {

enum class TickStep {
    SendKey,        // the wait is over: type the key and arm the next wait
    ShortenPeriod,  // a long wait has less than one stretch left: period = interval
    KeepRhythm,     // a long wait has one or more whole stretches left
};

// Decides what a tick of the timer means. With the stretch period, counts one
// stretch off `interval`; a tick of any shorter period ends the wait.
[[nodiscard]] TickStep countStretch(std::int32_t period, std::int32_t& interval);

}  // namespace tippomat
