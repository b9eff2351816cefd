#include "linux/keycap_icon.h"

#include <algorithm>
#include <cstddef>

#include <QImage>
#include <QPixmap>

#include "linux/keycap_icon_runs.h"

namespace tippomat::qt {

QIcon keycapIcon() {
    QImage image(kKeycapSide, kKeycapSide, QImage::Format_RGB32);
    QRgb* pixel = reinterpret_cast<QRgb*>(image.bits());
    const QRgb* const end = pixel + static_cast<std::ptrdiff_t>(kKeycapSide) * kKeycapSide;
    for (std::size_t i = 0; i < kKeycapRunCount; ++i) {
        const PixelRun& run = kKeycapRuns[i];
        const auto length = std::min<std::ptrdiff_t>(run.length, end - pixel);
        pixel = std::fill_n(pixel, length, 0xFF000000U | run.rgb);
    }
    return QIcon(QPixmap::fromImage(std::move(image)));
}

}  // namespace tippomat::qt
