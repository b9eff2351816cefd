#include "linux/window_accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <optional>
#include <string_view>

#include "linux/qt_controls.h"
#include "window/accessible_texts.h"
#include "window/window_description.h"

namespace tippomat::qt {
namespace {

const QString kWindowName = QStringLiteral("Form1");

QString objectNameOf(ControlId id) {
    const std::string_view name = controlDescription(id).name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

std::optional<ControlId> controlIdOf(const QObject& object) {
    for (const ControlDescription& c : form1Description().controls) {
        if (c.kind != ControlKind::Timer && object.objectName() == objectNameOf(c.id)) {
            return c.id;
        }
    }
    return std::nullopt;
}

QWidget* controlOf(const QWidget& window, ControlId id) {
    return window.findChild<QWidget*>(objectNameOf(id), Qt::FindDirectChildrenOnly);
}

QString shownText(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        return edit->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        return button->text();
    }
    return {};
}

// The main window: a frame (Qt presents a plain top-level widget as a
// filler) whose children come in reading order, not in creation order.
class MainWindowAccessible final : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(QWidget* window)
        : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(readingOrder().size()); }

    QAccessibleInterface* child(int index) const override {
        const auto order = readingOrder();
        if (index < 0 || index >= static_cast<int>(order.size())) {
            return nullptr;
        }
        QWidget* control = controlOf(*widget(), order[static_cast<std::size_t>(index)]);
        return control == nullptr ? nullptr : QAccessible::queryAccessibleInterface(control);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || child->object() == nullptr ||
            child->object()->parent() != widget()) {
            return -1;
        }
        const auto id = controlIdOf(*child->object());
        if (!id) {
            return -1;
        }
        const auto order = readingOrder();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == *id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

QAccessibleInterface* mainWindowFactory(const QString& /*className*/, QObject* object) {
    if (object != nullptr && object->isWidgetType() && object->objectName() == kWindowName) {
        auto* widget = static_cast<QWidget*>(object);
        if (widget->isWindow()) {
            return new MainWindowAccessible(widget);
        }
    }
    return nullptr;
}

}  // namespace

void presentAsMainWindow(QWidget& window) {
    static const bool installed = [] {
        QAccessible::installFactory(mainWindowFactory);
        return true;
    }();
    (void)installed;
    window.setObjectName(kWindowName);
}

void describeControls(QWidget& window) {
    for (const ControlId id : readingOrder()) {
        QWidget* control = controlOf(window, id);
        if (control == nullptr) {
            continue;
        }
        shownTextChanged(*control);
        control->setAccessibleDescription(toQString(accessibleDescription(id)));
        if (const auto label = labelledBy(id)) {
            // A label's buddy is the control it labels; Qt reports the pair
            // as labelled-by and label-for. "Taste" has no mnemonic, so the
            // buddy takes no shortcut and changes nothing on the screen.
            if (auto* labelWidget = qobject_cast<QLabel*>(controlOf(window, *label))) {
                labelWidget->setBuddy(control);
            }
        }
    }
}

void shownTextChanged(QWidget& control) {
    const auto id = controlIdOf(control);
    if (!id) {
        return;
    }
    if (const auto name = accessibleName(*id, shownText(control).toStdU16String())) {
        control.setAccessibleName(toQString(*name));
    }
}

}  // namespace tippomat::qt
