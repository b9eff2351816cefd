#pragma once

#include <cstdint>

#include "runtime/random_source.h"

namespace tippomat {

// Random values reseeded from the time of day. The seed is the clock in
// nanoseconds passed through a strong mixing function, so two draws close
// together are unrelated, not neighbours.
class TimeOfDayRandom final : public RandomSource {
public:
    void reseed() override;
    [[nodiscard]] float next() override;

private:
    std::uint64_t state_ = 0;
    std::uint64_t reseeds_ = 0;
};

}  // namespace tippomat
