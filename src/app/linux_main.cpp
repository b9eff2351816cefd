// The Linux entry: Qt 6 Widgets on X11.
#include <QApplication>
#include <QMessageBox>
#include <QtGlobal>

#include <cstdio>

#include "runtime/qt/form1_window.h"
#include "runtime/qt/qt_controls.h"

namespace {

// A Wayland session: the window still runs (through XWayland), but X11 key
// injection reaches X11 windows only.
bool waylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Keys are typed through X11, so the window is an X11 window too.
    qputenv("QT_QPA_PLATFORM", "xcb");
    const bool wayland = waylandSession();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("Tippomat braucht eine X11-Anzeige, aber DISPLAY ist nicht gesetzt.\n", stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tippomat"));
    QApplication::setDesktopFileName(QStringLiteral("org.tippomat.tippomat"));

    tippomat::qt::Form1Window window;
    window.showCentred();
    if (wayland) {
        tippomat::qt::showMessage(
            window, QMessageBox::Information,
            QStringLiteral("Diese Sitzung läuft unter Wayland. Tippomat tippt seine Tasten über X11 "
                           "und erreicht deshalb nur Fenster, die über XWayland laufen (X11-Programme), "
                           "nicht die Fenster von Wayland-Programmen."));
    }
    return QApplication::exec();
}
