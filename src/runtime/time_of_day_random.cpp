#include "runtime/time_of_day_random.h"

#include <chrono>

namespace tippomat {
namespace {

// SplitMix64's finaliser: every input bit affects every output bit.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

}  // namespace

void TimeOfDayRandom::reseed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    // The count keeps two reseeds within one clock reading apart.
    ++reseeds_;
    state_ = mix(static_cast<std::uint64_t>(nanoseconds) ^ mix(reseeds_));
}

float TimeOfDayRandom::next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    // The top 24 bits fill a float's significand exactly: 0 <= v < 1.
    const auto bits = static_cast<std::uint32_t>(mix(state_) >> 40U);
    return static_cast<float>(bits) * (1.0F / 16777216.0F);
}

}  // namespace tippomat
