#include "schedule/stretch_count.h"

#include "schedule/wait_draw.h"

namespace tippomat {

TickStep countStretch(std::int32_t period, std::int32_t& interval) {
    if (period != kStretch || interval == 0) {
        return TickStep::SendKey;
    }
    // While a stretch runs, interval holds at least one whole stretch, so
    // this never goes below 0.
    interval -= kStretch;
    if (interval == 0) {
        return TickStep::SendKey;
    }
    return interval < kStretch ? TickStep::ShortenPeriod : TickStep::KeepRhythm;
}

}  // namespace tippomat
