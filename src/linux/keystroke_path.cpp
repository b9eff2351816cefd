#include "linux/keystroke_path.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGlobal>

#include "linux/portal/remote_desktop_injector.h"
#include "linux/wayland/virtual_keyboard_injector.h"
#include "linux/x11/repeat_delay.h"
#include "linux/x11/xtest_key_injector.h"
#include "linux/x11_display_name.h"
#include "window/texts.h"

namespace tippomat::qt {

KeystrokePath::KeystrokePath(Message lost, Message notice, WindowHandle window, bool withX11)
    : lost_(std::move(lost)),
      notice_(std::move(notice)),
      window_(std::move(window)),
      withX11_(withX11) {}

KeystrokePath::~KeystrokePath() = default;

bool KeystrokePath::waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}

KeyInjector::Opening KeystrokePath::open() {
    if (chosen_ == nullptr) {
        return choose();
    }
    return chosen_->open();
}

void KeystrokePath::withdraw() {
    if (chosen_ != nullptr) {
        chosen_->withdraw();
    }
}

std::u16string KeystrokePath::press(std::u16string_view text) {
    return chosen_ == nullptr ? std::u16string() : chosen_->press(text);
}

std::u16string KeystrokePath::release() {
    return chosen_ == nullptr ? std::u16string() : chosen_->release();
}

void KeystrokePath::flush() {
    if (chosen_ != nullptr) {
        chosen_->flush();
    }
}

std::int32_t KeystrokePath::repeatDelayMs() {
    if (chosen_ == nullptr) {
        return 0;
    }
    if (portal_) {
        // Without an X display the portal's keys get the longest hold.
        return withX11_ ? x11::repeatDelayMs(x11DisplayName()) : 0;
    }
    return chosen_->repeatDelayMs();
}

void KeystrokePath::adopt(std::unique_ptr<KeyInjector> chosen) {
    chosen_ = std::move(chosen);
    chosen_->onAnswer = [this](std::u16string problem) {
        if (onAnswer) {
            onAnswer(std::move(problem));
        }
    };
}

void KeystrokePath::watchKeyboard(int fd) {
    if (watch_) {
        // Off before its socket closes; gone once its own signal is handled.
        watch_->setEnabled(false);
        watch_.release()->deleteLater();
    }
    if (fd < 0) {
        return;
    }
    // Reads what the compositor sends between keys, and learns at once when
    // it goes away.
    watch_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch_.get(), &QSocketNotifier::activated, watch_.get(), [this] {
        // Off while the loss may be told: the message box waits in an event
        // loop of its own, and a closed socket stays readable.
        QSocketNotifier* watching = watch_.get();
        watching->setEnabled(false);
        keyboard_->readEvents();
        if (watch_.get() == watching) {
            watching->setEnabled(!keyboard_->lost());
        }
    });
}

KeyInjector::Opening KeystrokePath::choose() {
    const bool wayland = waylandSession();
    if (wayland) {
        auto connecting =
            wayland::VirtualKeyboardInjector::connect(lost_, [this](int fd) { watchKeyboard(fd); });
        if (!connecting.problem.empty()) {
            // A compositor that does not answer: no other path is tried, the
            // next Start chooses again.
            return Opening::failed(std::move(connecting.problem));
        }
        if (connecting.keyboard) {
            keyboard_ = connecting.keyboard.get();
            watchKeyboard(keyboard_->fd());
            adopt(std::move(connecting.keyboard));
            return Opening::ready();
        }
        // Whether the desktop has the portal is asked in the background like
        // the rest (starting it may take a moment); a desktop without it
        // leaves the keys to XTest then.
        // The desktop's dialog names the program after its desktop entry and
        // belongs to its window.
        adopt(std::make_unique<portal::RemoteDesktopInjector>(
            lost_, [this] { portalUnavailable(); },
            [this] {
                return portal::RemoteDesktopSession::Asker{
                    QGuiApplication::desktopFileName(),
                    window_ ? QString::fromStdString(window_()) : QString()};
            }));
        portal_ = true;
        return chosen_->open();
    }
    return openXTest(wayland);
}

KeyInjector::Opening KeystrokePath::openXTest(bool wayland) {
    if (!withX11_) {
        // Nothing is chosen: the next Start looks for a way again.
        return Opening::failed(texts::waylandNoWayIn());
    }
    adopt(std::make_unique<x11::XTestKeyInjector>(x11DisplayName()));
    Opening opening = chosen_->open();
    if (opening.state == Opening::State::Ready && wayland && notice_) {
        notice_(std::u16string(texts::kX11OnlyOnWayland));
    }
    return opening;
}

void KeystrokePath::portalUnavailable() {
    // Called by the portal path, which must outlive the call.
    retired_ = std::move(chosen_);
    portal_ = false;
    const Opening opening = openXTest(true);
    if (onAnswer) {
        onAnswer(opening.problem);
    }
}

}  // namespace tippomat::qt
