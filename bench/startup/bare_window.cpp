// The anchor for Tippomat's start-up time and memory: a bare Qt 6 Widgets
// window of the same client size (384 x 163 pixels at 96 dpi), started the
// same way (X11 platform, application name, shown centred), with nothing in it.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare window"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(384, 163);
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
