#include "linux/x11_display_name.h"

// Qt before X11: the X headers define macros that clash with Qt's names.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace tippomat::qt {

std::string x11DisplayName() {
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            return XDisplayString(display);
        }
    }
    return qEnvironmentVariable("DISPLAY").toStdString();
}

}  // namespace tippomat::qt
