#pragma once

#include <string>
#include <string_view>

#include "runtime/button.h"
#include "runtime/label.h"
#include "runtime/text_box.h"
#include "runtime/user_messages.h"

#include <QMessageBox>

class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace tippomat::qt {

// UTF-16 text as a QString (a copy).
[[nodiscard]] QString toQString(std::u16string_view text);

// The control interfaces of the window on Qt widgets. Each adapter refers to
// a widget that the window owns and outlives the adapter.

// QLineEdit emits textChanged synchronously, for the user's edits and for
// setText alike, so a write runs the change handler before it returns.
class LineEditTextBox final : public TextBox {
public:
    explicit LineEditTextBox(QLineEdit& edit) : edit_(edit) {}
    [[nodiscard]] std::u16string text() const override;
    void setText(std::u16string_view text) override;

private:
    QLineEdit& edit_;
};

class QtLabel final : public Label {
public:
    explicit QtLabel(QLabel& label) : label_(label) {}
    [[nodiscard]] std::u16string caption() const override;
    void setCaption(std::u16string_view caption) override;

private:
    QLabel& label_;
};

class QtButton final : public Button {
public:
    explicit QtButton(QPushButton& button) : button_(button) {}
    [[nodiscard]] std::u16string caption() const override;
    void setCaption(std::u16string_view caption) override;
    [[nodiscard]] bool enabled() const override;
    void setEnabled(bool enabled) override;
    [[nodiscard]] std::u16string toolTip() const override;
    void setToolTip(std::u16string_view text) override;

private:
    QPushButton& button_;
};

// A standard message box titled like the window, modal to it. Ctrl+C copies
// its text, as users know it from message boxes on Windows.
void showMessage(QWidget& window, QMessageBox::Icon icon, const QString& text);

// Each message in a warning box.
class MessageBoxMessages final : public UserMessages {
public:
    explicit MessageBoxMessages(QWidget& window) : window_(window) {}
    void tell(std::u16string_view text) override;

private:
    QWidget& window_;
};

}  // namespace tippomat::qt
