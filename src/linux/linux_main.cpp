// The Linux entry: Qt 6 Widgets on X11.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "linux/form1_window.h"
#include "window/texts.h"

namespace {

// A line on the error output, in UTF-8.
void sayOnStderr(std::u16string_view text) {
    std::fprintf(stderr, "%s\n",
                 QString::fromStdU16String(std::u16string(text)).toUtf8().constData());
}

// Qt ends the program with abort() when it cannot open the display. Said as
// what it is, with the exit status of any other missing display.
void unreachableDisplay(QtMsgType type, const QMessageLogContext&, const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type == QtFatalMsg) {
        sayOnStderr(
            tippomat::texts::displayUnreachable(qEnvironmentVariable("DISPLAY").toStdU16String()));
        std::_Exit(1);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // The window is an X11 window, through XWayland on a Wayland session: it
    // places itself centred and sees the keys it is given there. The keys
    // take the best path the desktop offers, chosen at the first Start.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        sayOnStderr(tippomat::texts::kNoDisplaySet);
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
