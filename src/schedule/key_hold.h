#pragma once

#include <algorithm>
#include <cstdint>

namespace tippomat {

// How long a typed key stays down, in ms.
//
// Programs that sample which keys are down once a frame (games) see a key
// only if it is down at one of their samples: at 30 frames a second a
// sample comes every 33.3 ms, so 40 ms reach at least one sample with room
// for the sampler's and the timer's jitter. It is far below every desktop's
// auto-repeat delay (250 ms at the shortest), so a text field still gets one
// character.
inline constexpr std::int32_t kKeyHoldMs = 40;

// The hold before a wait of waitMs until the next press: at most half the
// wait, so the key is up well before the next press goes down; 0 (down and
// up at once) for waits under 2 ms.
[[nodiscard]] constexpr std::int32_t keyHold(std::int32_t waitMs) {
    return std::clamp(waitMs / 2, std::int32_t{0}, kKeyHoldMs);
}

// The same, and at most half the desktop's auto-repeat delay
// (repeatDelayMs, 0 when it is not known or keys do not repeat), so that a
// desktop set to repeat sooner than usual still types the key once.
[[nodiscard]] constexpr std::int32_t keyHold(std::int32_t waitMs, std::int32_t repeatDelayMs) {
    const std::int32_t hold = keyHold(waitMs);
    return repeatDelayMs > 0 ? std::min(hold, repeatDelayMs / 2) : hold;
}

}  // namespace tippomat
