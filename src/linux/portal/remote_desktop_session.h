#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace tippomat::portal {

// One remote desktop session with a keyboard, asked of the RemoteDesktop
// portal on the session bus, without ever waiting on the caller's thread:
// every call goes out asynchronously and every answer comes back through the
// event loop.
//
// start() reads whether the portal offers a keyboard, then calls
// CreateSession, SelectDevices and Start. Each of those returns a request
// object whose Response signal brings its answer; the signal is subscribed
// before the call (the portal may answer before the call returns), on the
// path the portal will use: /org/freedesktop/portal/desktop/request/SENDER/TOKEN.
// At Start the desktop asks the user.
//
// Who asks is told where the portal takes it: the application id through
// org.freedesktop.host.portal.Registry (xdg-desktop-portal 1.19 and later;
// older ones take the id of a program outside a sandbox from the systemd
// scope its launcher started it in, app-…-<id>-….scope), the window the
// dialog belongs to as Start's parent window.
//
// The session has one owner: whoever holds this object. close() (and the
// destructor) withdraws an open request and closes the session on the
// desktop's side; no callback comes after it.
//
// Each session has a bus connection of its own (to the session bus), which
// goes with this object: the portal ends a session whose connection goes,
// and the key guard ends a session so (busSocket()) when Tippomat is stopped
// while a key is down, which is how GNOME lets such a key up. A connection
// lost while the session runs ends it (Ending::Lost); the next session has a
// new one.
class RemoteDesktopSession final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    enum class Outcome {
        Started,     // the keyboard may be used
        NotOffered,  // no portal on the bus, or its RemoteDesktop offers no keyboard
        NoPortal,    // the portal lacks the RemoteDesktop calls after all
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
    // How a started session ended.
    enum class Ending {
        ByDesktop,   // the desktop closed it, or the portal went away
        KeyRefused,  // the portal answered a key with an error: closed by us
        Lost,        // the bus connection went (the key guard hung it up)
    };

    // Who asks.
    struct Asker {
        QString appId;         // the desktop entry's name without ".desktop"; empty: none
        QString parentWindow;  // "x11:<window id in hex>"; empty: none
    };

    // `answered` gets the outcome of start(), once; `ended` is called when a
    // started session ends by itself (not by close()).
    using Answered = std::function<void(const Result&)>;
    using Ended = std::function<void(Ending, const QString& detail)>;
    RemoteDesktopSession(Asker asker, Answered answered, Ended ended);
    ~RemoteDesktopSession() override;
    RemoteDesktopSession(const RemoteDesktopSession&) = delete;
    RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

    // Starts asking; returns at once. The outcome comes through `answered`,
    // never before start() returns.
    void start();
    // Withdraws the question (Request.Close on the open request) and closes
    // the session (Session.Close), in this order; the callbacks are not
    // called afterwards. Safe to call more than once.
    void close();

    // Whether the session is started and not ended.
    [[nodiscard]] bool running() const { return step_ == Step::Running; }
    // Whether start() awaits an answer.
    [[nodiscard]] bool asking() const;

    // The key of this keysym goes down or up; does not wait for the portal.
    // False when the session is not running.
    bool key(quint32 keysym, bool down);

    // Every message this session sent has left the program: the bus
    // connection's own thread sends them, in order, and a call awaited here
    // (a ping of the bus, a quarter of a second at most) goes after them.
    void flushBus();

    // The socket of the session's bus connection (owned by it), or -1.
    [[nodiscard]] int busSocket() const;

private Q_SLOTS:
    void takeResponse(uint response, const QVariantMap& results);
    void takeClosed(const QVariantMap& details);
    void portalGone();

private:
    enum class Step { Idle, Probing, Creating, Selecting, Starting, Running, Over };

    void probe();
    // Calls a portal method whose last argument is its options; its
    // Response is handed to `answer` for step `step`.
    void ask(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void takeReply(QDBusPendingCallWatcher* call, Step step);
    void proceed(uint response, const QVariantMap& results);
    // The end of start(): what is open is closed unless the keys may go.
    void finish(Result result);
    void keyRefused(const QString& detail);
    void withdrawRequest();
    void closeSession();
    void subscribeResponse(const QString& path);
    void unsubscribeResponse();
    void watchSession(const QString& path);
    void forgetSession();

    QString busName_;  // of the bus connection, this object's own
    QDBusConnection bus_;
    Asker asker_;
    Answered answered_;
    Ended ended_;
    Step step_ = Step::Idle;
    unsigned calls_ = 0;   // tells a call's reply from those of calls given up
    QString requestPath_;  // the request whose Response is awaited
    bool requestOpen_ = false;
    QString sessionPath_;  // the session asked for, once CreateSession is called
    bool sessionOpen_ = false;
    QTimer patience_;     // how long an answer is awaited
    QTimer closedGrace_;  // a Closed that came before the awaited Response
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    unsigned tokens_ = 0;
};

}  // namespace tippomat::portal
