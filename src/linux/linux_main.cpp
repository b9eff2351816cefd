// The Linux entry: Qt 6 Widgets on X11, or on Wayland itself where no X
// display can be reached.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "linux/form1_window.h"
#include "linux/window_platform.h"
#include "window/texts.h"

namespace {

// A line on the error output, in UTF-8.
void sayOnStderr(std::u16string_view text) {
    std::fprintf(stderr, "%s\n",
                 QString::fromStdU16String(std::u16string(text)).toUtf8().constData());
}

// Qt ends the program with abort() when it cannot open the display (or
// lacks the platform plugin for it). Said as what it is, with the exit status
// of any other missing display.
void unreachableDisplay(QtMsgType type, const QMessageLogContext&, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type == QtFatalMsg) {
        sayOnStderr(qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("wayland")
                        ? tippomat::texts::waylandWindowUnavailable(
                              qEnvironmentVariable("WAYLAND_DISPLAY").toStdU16String())
                        : tippomat::texts::displayUnreachable(
                              qEnvironmentVariable("DISPLAY").toStdU16String()));
        std::_Exit(1);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // The window is an X11 window wherever an X display can be reached,
    // through XWayland on a Wayland session: it places itself centred and
    // sees the keys it is given there. On a Wayland session without one it
    // opens on the compositor itself, and says there what cannot work so.
    // The keys take the best path the desktop offers, chosen at the first
    // Start.
    switch (tippomat::qt::windowPlatform()) {
        case tippomat::qt::WindowPlatform::X11:
            qputenv("QT_QPA_PLATFORM", "xcb");
            break;
        case tippomat::qt::WindowPlatform::Wayland:
            qputenv("QT_QPA_PLATFORM", "wayland");
            break;
        case tippomat::qt::WindowPlatform::Nowhere:
            // No window can tell it: the error output is all there is.
            sayOnStderr(qEnvironmentVariableIsEmpty("DISPLAY")
                            ? std::u16string(tippomat::texts::kNoDisplaySet)
                            : tippomat::texts::displayUnreachable(
                                  qEnvironmentVariable("DISPLAY").toStdU16String()));
            return 1;
    }

    const QtMessageHandler qtDefault = qInstallMessageHandler(unreachableDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtDefault);
    // Qt's own texts (the fields' context menu: Rückgängig, Kopieren,
    // Einfügen) in the desktop's language, as Windows shows its edit
    // controls' menu; Debian ships them in qt6-translations-l10n. Without
    // them they stay English.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTexts);
    }
    QApplication::setApplicationName(QStringLiteral("Tippomat"));
    QApplication::setDesktopFileName(QStringLiteral("org.tippomat.tippomat"));

    tippomat::qt::Form1Window window;
    window.showCentred();
    return QApplication::exec();
}
