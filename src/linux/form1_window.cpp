#include "linux/form1_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <limits>

#include "app/form1_wiring.h"
#include "linux/desktop_stop_key.h"
#include "linux/enter_presses_button.h"
#include "linux/keycap_icon.h"
#include "linux/keystroke_path.h"
#include "linux/preview_modifiers.h"
#include "linux/qt_controls.h"
#include "linux/termination_signals.h"
#include "linux/timerfd_interval_timer.h"
#include "linux/window_accessibility.h"
#include "linux/x11_display_name.h"

namespace tippomat::qt {

QStringList Form1Window::textFontFamilies() {
    // The face the window was designed with first, then close sans-serif
    // faces of a similar width, then whatever sans-serif face is there.
    return {toQString(form1Description().textFont.face),
            QStringLiteral("Microsoft Sans Serif"),
            QStringLiteral("Liberation Sans"),
            QStringLiteral("Arimo"),
            QStringLiteral("Arial"),
            QStringLiteral("Helvetica"),
            QStringLiteral("Nimbus Sans"),
            QStringLiteral("DejaVu Sans")};
}

Form1Window::Form1Window() {
    const WindowDescription& description = form1Description();
    build(description);

    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    // The handle of the window in the portals' form; on X11 the X window's
    // id. On Wayland a handle would have to be exported through
    // xdg-foreign, which Qt 6.4 does not do: the desktop's dialogs then
    // stand on their own.
    const auto windowHandle = [this, onX11] {
        return onX11 ? "x11:" + QString::number(winId(), 16).toStdString() : std::string();
    };
    keys_ = std::make_unique<KeystrokePath>(
        [this](std::u16string why) { assembly_->keysLost(why); },
        [this](std::u16string notice) {
            showMessage(*this, QMessageBox::Information, toQString(notice));
        },
        windowHandle, onX11);
    timer1_ = std::make_unique<TimerfdIntervalTimer>();
    releaseTimer_ = std::make_unique<TimerfdIntervalTimer>("tippomat-hold");
    // The desktop's dialogs name the program after its desktop entry and
    // belong to its window.
    stopKey_ = std::make_unique<DesktopStopKey>(
        x11DisplayName(), KeystrokePath::waylandSession(), onX11, [windowHandle] {
            return portal::GlobalShortcutsSession::Asker{QGuiApplication::desktopFileName(),
                                                         QString::fromStdString(windowHandle())};
        });
    messages_ = std::make_unique<MessageBoxMessages>(*this);
    text1_ = std::make_unique<LineEditTextBox>(*static_cast<QLineEdit*>(control(ControlId::Text1)));
    text2_ = std::make_unique<LineEditTextBox>(*static_cast<QLineEdit*>(control(ControlId::Text2)));
    label1_ = std::make_unique<QtLabel>(*static_cast<QLabel*>(control(ControlId::Label1)));
    command2_ =
        std::make_unique<QtButton>(*static_cast<QPushButton*>(control(ControlId::Command2)));

    const QString separator = QLocale::system().decimalPoint();
    assembly_ = std::make_unique<Form1Assembly>(DesktopParts{
        .Text1 = *text1_,
        .Text2 = *text2_,
        .Label1 = *label1_,
        .Command2 = *command2_,
        .Timer1 = *timer1_,
        .releaseTimer = *releaseTimer_,
        .stopKey = *stopKey_,
        .keys = *keys_,
        .messages = *messages_,
        .decimalSeparator = separator.isEmpty() ? u'.' : separator.front().unicode(),
    });
    releaseTimer_->onTick = [this] { form().releaseTimer_Timer(); };

    // Every notification of every control goes through the wiring table;
    // those without a handler are dropped there.
    for (const ControlDescription& c : description.controls) {
        const ControlId id = c.id;
        if (auto* button = qobject_cast<QPushButton*>(control(id))) {
            connect(button, &QPushButton::clicked, this,
                    [this, id] { deliver(form(), id, Notification::Click); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(control(id))) {
            connect(edit, &QLineEdit::textChanged, this,
                    [this, id] { deliver(form(), id, Notification::Change); });
        } else if (c.kind == ControlKind::Timer) {
            timer1_->onTick = [this, id] { deliver(form(), id, Notification::Tick); };
        }
    }

    if (description.keyPreview) {
        qApp->installEventFilter(this);
    }

    // Ended from outside (kill, Ctrl+C, Ctrl+\, the end of the session): the
    // way a click on the close button goes, so a key that is down goes up,
    // F6 and the keystroke path are given back; the exit status says which
    // signal. Suspended (Ctrl+Z): the cycle stops first, as with "Stopp",
    // and the window shows it while the program is suspended.
    signals_ = std::make_unique<TerminationSignals>(
        [this](int signal) {
            close();
            QCoreApplication::exit(128 + signal);
        },
        [this] {
            assembly_->suspending();
            repaint();
            QGuiApplication::sync();
        });
}

Form1Window::~Form1Window() {
    qApp->removeEventFilter(this);
    if (timer1_) {
        timer1_->shutDown();
        releaseTimer_->shutDown();
    }
}

void Form1Window::build(const WindowDescription& description) {
    presentAsMainWindow(*this);
    setWindowTitle(toQString(description.caption));
    setWindowIcon(keycapIcon());

    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = qRound(screen->logicalDotsPerInch());
    const auto px = [dpi](int twips) { return twipsToPixels(twips, dpi); };

    if (description.fixedDialogFrame) {
        // A title and a close button only; the fixed size keeps window
        // managers from offering to resize it.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        setFixedSize(px(description.clientWidthTwips), px(description.clientHeightTwips));
    } else {
        resize(px(description.clientWidthTwips), px(description.clientHeightTwips));
    }

    const FontDescription& f = description.textFont;
    QFont textFont;
    // The first face of the list that is installed: fontconfig would stand
    // a generic face in for a missing one, and the close ones would never be
    // used. One face, not the list: Qt shapes every text with each face of a
    // list, which costs the fields a good part of their start-up.
    const QStringList known = QFontDatabase::families();
    const QStringList wanted = textFontFamilies();
    const auto installed = std::find_if(
        wanted.begin(), wanted.end(),
        [&known](const QString& family) { return known.contains(family, Qt::CaseInsensitive); });
    if (installed != wanted.end()) {
        textFont.setFamily(*installed);
    } else {
        textFont.setStyleHint(QFont::SansSerif);
    }
    textFont.setPointSizeF(f.points);
    textFont.setWeight(static_cast<QFont::Weight>(f.weight));
    textFont.setItalic(f.italic);
    textFont.setUnderline(f.underline);
    textFont.setStrikeOut(f.strikeout);

    // Created in the description's creation order, which Qt's focus chain
    // starts out in.
    for (const ControlId id : creationOrder()) {
        const ControlDescription& c = controlDescription(id);
        QWidget* widget = nullptr;
        const Qt::Alignment horizontal = c.centred ? Qt::AlignHCenter : Qt::AlignLeft;
        switch (c.kind) {
            case ControlKind::Label: {
                auto* label = new QLabel(toQString(c.text), this);
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(horizontal | Qt::AlignTop);
                label->setWordWrap(true);
                widget = label;
                break;
            }
            case ControlKind::TextBox: {
                auto* edit = new QLineEdit(toQString(c.text), this);
                edit->setMaxLength(std::numeric_limits<int>::max());
                edit->setAlignment(horizontal | Qt::AlignVCenter);
                widget = edit;
                break;
            }
            case ControlKind::Button: {
                auto* button = new QPushButton(toQString(c.text), this);
                button->setAutoDefault(false);
                pressOnEnter(*button);
                widget = button;
                break;
            }
            case ControlKind::Timer:
                continue;
        }
        widget->setObjectName(
            QString::fromUtf8(c.name.data(), static_cast<qsizetype>(c.name.size())));
        widget->setGeometry(px(c.twips.left), px(c.twips.top), px(c.twips.width),
                            px(c.twips.height));
        widget->setEnabled(c.enabled);
        widget->setFocusPolicy(takesFocus(id) ? Qt::StrongFocus : Qt::NoFocus);
        if (c.font == ControlFont::Text) {
            widget->setFont(textFont);
        }
        widgets_[id] = widget;
    }

    // The tab stops in tab order; Tab and Shift+Tab pass over a disabled one.
    QWidget* previous = nullptr;
    for (const ControlId id : tabOrder()) {
        if (previous != nullptr) {
            setTabOrder(previous, control(id));
        }
        previous = control(id);
    }
    describeControls(*this);
}

QWidget* Form1Window::control(ControlId id) const {
    const auto found = widgets_.find(id);
    return found == widgets_.end() ? nullptr : found->second;
}

void Form1Window::showCentred() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (form1Description().centredOnScreen) {
        move(screen.center() - rect().center());
    }
    show();
    control(firstFocus())->setFocus(Qt::OtherFocusReason);
    activateWindow();
    if (form1Description().centredOnScreen) {
        // A window manager adds its frame; centre the whole, once it is known.
        const QSize frame = frameGeometry().size();
        if (frame != size()) {
            move(screen.center() - QRect(QPoint(0, 0), frame).center());
        }
    }
}

bool Form1Window::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: a key event is first sent to the focus widget of the active
    // window (to the window itself when no widget has the focus); when that
    // widget ignores it Qt passes the same event on to its parents, which must
    // not see it as a second character.
    const auto type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::InputMethod) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const bool firstDelivery = widget == focus || (focus == nullptr && widget == this);
        if (firstDelivery && widget->window() == this) {
            if (type == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (typesCharacter(key->modifiers())) {
                    preview(key->text());
                }
            } else {
                preview(static_cast<QInputMethodEvent*>(event)->commitString());
            }
        }
    }
    return false;  // the event goes on to the widget unchanged
}

void Form1Window::preview(const QString& typed) {
    for (const QChar unit : typed) {
        auto code = static_cast<std::int16_t>(unit.unicode());
        form().Form_KeyPress(code);
    }
}

void Form1Window::closeEvent(QCloseEvent* event) {
    // No tick may type a key once the window is going, a key that is down
    // goes up, a question of the desktop is withdrawn, and F6 goes back to
    // the desktop at once.
    assembly_->closing();
    timer1_->shutDown();
    releaseTimer_->shutDown();
    QWidget::closeEvent(event);
}

}  // namespace tippomat::qt
