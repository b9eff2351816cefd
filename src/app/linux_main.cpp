// The Linux entry: Qt 6 Widgets on X11.
#include <QApplication>
#include <QtGlobal>

#include <cstdio>

#include "runtime/qt/form1_window.h"

int main(int argc, char* argv[]) {
    // The window is an X11 window, through XWayland on a Wayland session: it
    // places itself centred and sees the keys it is given there. The keys
    // take the best path the desktop offers, chosen at the first Start.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("Tippomat braucht eine X11-Anzeige, aber DISPLAY ist nicht gesetzt.\n", stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tippomat"));
    QApplication::setDesktopFileName(QStringLiteral("org.tippomat.tippomat"));

    tippomat::qt::Form1Window window;
    window.showCentred();
    return QApplication::exec();
}
