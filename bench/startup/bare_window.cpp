// The anchor for Tippomat's start-up time and memory: a bare Qt 6 Widgets
// window of the same client size (384 x 163 pixels at 96 dpi), started the
// same way (X11 platform, application name, shown centred), with nothing in it.
// With --field it holds a focused single-line field (a blinking cursor), the
// anchor for the cost of an idle window with the focus in a field, and a
// second field holding "2". With --label it shows one line of text.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <limits>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare window"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(384, 163);
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        // One line of text: the font machinery (fontconfig) that any window
        // showing text starts, which the empty window never needs.
        auto* label = new QLabel(QStringLiteral("Press an Ascii-Key"), &window);
        label->setGeometry(10, 10, 200, 24);
    }
    if (argc > 1 && std::strcmp(argv[1], "--field") == 0) {
        auto* field = new QLineEdit(&window);
        field->setGeometry(10, 10, 120, 24);
        field->setMaxLength(std::numeric_limits<int>::max());  // as Tippomat's fields
        field->setFocus();
        // A second field, for the paste benchmark's probe.
        auto* other = new QLineEdit(QStringLiteral("2"), &window);
        other->setGeometry(10, 50, 120, 24);
    }
    window.show();
    return QApplication::exec();
}
