#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;
class QEventLoop;

namespace tippomat::portal {

// One remote desktop session with a keyboard, asked of the RemoteDesktop
// portal on the session bus.
//
// Every portal call that needs the desktop's answer returns a request object
// whose Response signal brings it; the signal is subscribed before the call
// (the portal may answer before the call returns), on the path the portal
// will use: /org/freedesktop/portal/desktop/request/SENDER/TOKEN.
class RemoteDesktopSession final : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        Started,     // the keyboard may be used
        NoPortal,    // no portal with the RemoteDesktop interface on the bus
        Refused,     // the user cancelled the desktop's request
        NoKeyboard,  // granted, but without the keyboard
        Failed,      // the portal reported an error
        TimedOut,    // no answer within the time allowed
        Closed,      // the desktop ended the session while it was being set up
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString detail;  // the portal's error text, where there is one
    };

    // `ended` is called when the desktop ends a started session.
    explicit RemoteDesktopSession(std::function<void()> ended);
    // Closes the session on the desktop's side.
    ~RemoteDesktopSession() override;
    RemoteDesktopSession(const RemoteDesktopSession&) = delete;
    RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

    // CreateSession, SelectDevices (the keyboard) and Start, each awaited in
    // a local event loop that leaves user input queued.
    Result start();

    [[nodiscard]] bool running() const { return running_; }

    // Presses and releases the key of this keysym; does not wait for the
    // portal. False when the session is not running.
    bool tap(int keysym);

    // Whether the bus has the portal and its RemoteDesktop interface offers
    // a keyboard.
    [[nodiscard]] static bool keyboardOffered();

private Q_SLOTS:
    void takeResponse(uint response, const QVariantMap& results);
    void takeClosed(const QVariantMap& details);
    void portalGone();

private:
    struct Answer {
        bool came = false;
        uint response = 2;
        QVariantMap results;
    };
    // Calls a portal method whose last argument is its options and waits for
    // the Response. `error` gets the D-Bus error of a call that failed.
    Answer request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                   std::chrono::milliseconds patience, QDBusMessage& error);
    QString newToken();
    QString objectPath(const char* kind, const QString& token) const;
    void watchSession(const QString& path);
    void end();

    QDBusConnection bus_;
    std::function<void()> ended_;
    QString sessionPath_;
    bool running_ = false;
    bool closed_ = false;  // the desktop ended the session
    Answer answer_;
    QEventLoop* waiting_ = nullptr;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    unsigned tokens_ = 0;
};

}  // namespace tippomat::portal
