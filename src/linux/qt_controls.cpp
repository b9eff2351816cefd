#include "linux/qt_controls.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolTip>

#include "linux/window_accessibility.h"

namespace tippomat::qt {
namespace {

class CopyableMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(text());
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

}  // namespace

QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

void showMessage(QWidget& window, QMessageBox::Icon icon, const QString& text) {
    // The focus goes back where it was once the box is answered (Enter or
    // Escape), also where no window manager hands it back to the window.
    QPointer<QWidget> focus = QApplication::focusWidget();
    CopyableMessageBox box(icon, window.windowTitle(), text, QMessageBox::Ok, &window);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    window.activateWindow();
    if (QWidget* const previous = focus.data();
        previous != nullptr && window.isAncestorOf(previous) && previous->isEnabled()) {
        previous->setFocus(Qt::OtherFocusReason);
    }
}

std::u16string LineEditTextBox::text() const { return edit_.text().toStdU16String(); }

void LineEditTextBox::setText(std::u16string_view text) { edit_.setText(toQString(text)); }

std::u16string QtLabel::caption() const { return label_.text().toStdU16String(); }

void QtLabel::setCaption(std::u16string_view caption) {
    label_.setText(toQString(caption));
    shownTextChanged(label_);
}

std::u16string QtButton::caption() const { return button_.text().toStdU16String(); }

void QtButton::setCaption(std::u16string_view caption) { button_.setText(toQString(caption)); }

bool QtButton::enabled() const { return button_.isEnabled(); }

void QtButton::setEnabled(bool enabled) { button_.setEnabled(enabled); }

std::u16string QtButton::toolTip() const { return button_.toolTip().toStdU16String(); }

void QtButton::setToolTip(std::u16string_view text) {
    // Shown while another window has the focus, too, as Windows shows its
    // tooltips: the user reaches for the button while typing goes elsewhere.
    button_.window()->setAttribute(Qt::WA_AlwaysShowToolTips);
    button_.setToolTip(toQString(text));
    if (text.empty()) {
        QToolTip::hideText();  // a tooltip on show would otherwise stay up
    }
}

void MessageBoxMessages::tell(std::u16string_view text) {
    showMessage(window_, QMessageBox::Warning, toQString(text));
}

}  // namespace tippomat::qt
