/*
 * An event filter, parented to the button so that it lives as long as the button, turns an
 * unmodified Return or keypad Enter into a click.
 */
#include "linux/enter_presses_button.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace tippomat::qt {
namespace {

class EnterPresses final : public QObject {
public:
    explicit EnterPresses(QAbstractButton& button) : QObject(&button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad modifier is masked out so that the keypad's Enter counts as plain.
        const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
        if (!enter || others != Qt::NoModifier) {
            return false;
        }
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!key->isAutoRepeat() && button->isEnabled()) {
            button->click();
        }
        // Returns true for an auto-repeat or a disabled button as well, so Enter never reaches the
        // button's own handling.
        return true;
    }
};

}  // namespace

void pressOnEnter(QAbstractButton& button) { button.installEventFilter(new EnterPresses(button)); }

}  // namespace tippomat::qt
