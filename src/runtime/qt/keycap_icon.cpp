#include "runtime/qt/keycap_icon.h"

#include <QImage>
#include <QPixmap>

#include "runtime/qt/keycap_icon_runs.h"

namespace tippomat::qt {

QIcon keycapIcon() {
    QImage image(kKeycapSide, kKeycapSide, QImage::Format_RGB32);
    auto* pixel = reinterpret_cast<QRgb*>(image.bits());
    const QRgb* const end = pixel + static_cast<std::ptrdiff_t>(kKeycapSide) * kKeycapSide;
    for (std::size_t i = 0; i < kKeycapRunCount; ++i) {
        const PixelRun& run = kKeycapRuns[i];
        for (std::uint32_t n = 0; n < run.length && pixel != end; ++n) {
            *pixel++ = 0xFF000000U | run.rgb;
        }
    }
    return QIcon(QPixmap::fromImage(std::move(image)));
}

}  // namespace tippomat::qt
