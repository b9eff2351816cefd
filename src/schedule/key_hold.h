#pragma once

#include <algorithm>
#include <cstdint>

namespace tippomat {

// How long a typed key stays down, in ms.
//
// Programs that sample which keys are down once a frame (games) see a key
// only if it is down at one of their samples: at 30 frames a second a
// sample comes every 33.3 ms, so 40 ms reach at least one sample with room
// for the sampler's and the timer's jitter. It is below the auto-repeat delay
// desktops set by default (250 ms at the shortest), so a text field still
// gets one character.
inline constexpr std::int32_t kKeyHoldMs = 40;

// The hold before a wait of waitMs until the next press: at most half the
// wait, so the key is up well before the next press goes down; 0 (down and
// up at once) for waits under 2 ms.
//
// repeatDelayMs is the desktop's auto-repeat delay as read at Start (0: the
// desktop does not repeat keys, or does not say). A user may set it shorter
// than the hold; the hold is then at most half of it, so the key is up long
// before the desktop would type it a second time.
[[nodiscard]] constexpr std::int32_t keyHold(std::int32_t waitMs, std::int32_t repeatDelayMs = 0) {
    std::int32_t longest = kKeyHoldMs;
    if (repeatDelayMs > 0) {
        longest = std::min(longest, repeatDelayMs / 2);
    }
    return std::clamp(waitMs / 2, std::int32_t{0}, longest);
}

}  // namespace tippomat
