#pragma once

#include <cstddef>
#include <cstdint>

namespace tippomat::qt {

// The keycap's pixels, row after row from the top left, as runs of one
// colour. The build generates the data from the icon's PNG (embed_icon.cpp).
struct PixelRun {
    std::uint32_t length;
    std::uint32_t rgb;  // 0xRRGGBB
};

extern const int kKeycapSide;
extern const PixelRun kKeycapRuns[];
extern const std::size_t kKeycapRunCount;

}  // namespace tippomat::qt
