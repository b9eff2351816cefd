// Bare Qt 6 Widgets windows of Tippomat's client size (384 x 163 pixels at
// 96 dpi), started the same way (X11 platform, application name, shown
// centred), written the plain way with nothing of Tippomat's.
//
//   bare_window            nothing in it
//   bare_window --widgets  the anchor for Tippomat's start-up time and memory:
//                          the same six labels, two fields and two buttons,
//                          with the same texts, rectangles and fonts, the
//                          first button focused
//   bare_window --field    a focused single-line field (a blinking cursor), the
//                          anchor for an idle window with the focus in a
//                          field, and a second field holding "2"
//   bare_window --label    one line of text
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <limits>

namespace {

// Tippomat's window: labels and fields in the first installed of the same
// faces at 13.5 points, centred; the buttons in the default font.
void addTippomatsWidgets(QWidget& window) {
    QFont text;
    for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo",
                               "Arial", "Helvetica", "Nimbus Sans", "DejaVu Sans"}) {
        if (QFontDatabase::families().contains(QLatin1String(family), Qt::CaseInsensitive)) {
            text.setFamily(QLatin1String(family));
            break;
        }
    }
    text.setPointSizeF(13.5);
    const auto label = [&](const QString& caption, int x, int y, int w, int h) {
        auto* l = new QLabel(caption, &window);
        l->setGeometry(x, y, w, h);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setWordWrap(true);
        l->setFont(text);
    };
    const auto field = [&](const QString& content, int x, int y) {
        auto* f = new QLineEdit(content, &window);
        f->setGeometry(x, y, 65, 33);
        f->setMaxLength(std::numeric_limits<int>::max());
        f->setAlignment(Qt::AlignCenter);
        f->setFont(text);
    };
    label(QStringLiteral("'none'"), 104, 56, 177, 33);
    auto* command1 = new QPushButton(QStringLiteral("Taste neu festlegen"), &window);
    command1->setGeometry(0, 88, 385, 25);
    field(QStringLiteral("1"), 96, 16);
    label(QStringLiteral("Sekunden"), 272, 16, 113, 33);
    label(QStringLiteral("Alle"), 0, 16, 81, 33);
    label(QStringLiteral("drücken."), 288, 56, 89, 25);
    auto* command2 = new QPushButton(QStringLiteral("Start"), &window);
    command2->setGeometry(16, 120, 353, 33);
    command2->setEnabled(false);
    label(QStringLiteral("Taste"), 0, 56, 97, 33);
    label(QStringLiteral("bis"), 168, 16, 41, 33);
    field(QStringLiteral("2"), 208, 16);
    command1->setFocus();
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare window"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(384, 163);
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    if (argc > 1 && std::strcmp(argv[1], "--widgets") == 0) {
        addTippomatsWidgets(window);
    }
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
