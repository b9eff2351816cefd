#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace tippomat::portal {

// One session of the desktop's GlobalShortcuts portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus) with one
// shortcut, "stop" ("Tippomat anhalten", F6 preferred): a key the desktop
// takes from every window and reports as Activated. Nothing waits on the
// caller's thread: every call goes out asynchronously, every answer comes
// back through the event loop.
//
// start() reads whether the portal has the interface, then creates the
// session and binds the shortcut. Desktops differ in where they bind:
// - the portal's own way is BindShortcuts, at which the desktop may show a
//   dialog to confirm the shortcut or choose another key (GNOME from 48,
//   Plasma 6); its Response names the shortcuts bound;
// - KDE Plasma 5.27 takes the shortcuts from an option of CreateSession (the
//   portal's first draft) and binds them there, answering CreateSession
//   with the shortcuts; its BindShortcuts binds nothing and opens the
//   shortcut settings of System Settings instead. The shortcut therefore
//   goes with CreateSession too, and a desktop that answers CreateSession
//   with a list of shortcuts is never sent BindShortcuts: bound when "stop"
//   is in it with a key, else as a desktop without the portal.
//
// The session token is fixed ("Tippomat"): KDE names the shortcut's
// component after it (with the application id in front where the portal
// knows one), and keeps the key bound to that component, inactive while no
// session holds it; a new name at every session would leave F6 with a stale
// component and the new one without a key.
//
// close() (and the destructor) withdraws an open request and closes the
// session, which gives the key back; no callback comes after it.
class GlobalShortcutsSession final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    enum class Outcome {
        Bound,       // the shortcut is held: `trigger` is its key as the desktop names it
        NotOffered,  // no portal, no GlobalShortcuts in it, or a desktop that binds nothing
        Refused,     // the user said no, or the desktop bound no key to it
        Failed,      // the portal reported an error
        TimedOut,    // no answer within the time allowed
        Closed,      // the desktop ended the session while it was being set up
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString trigger;  // Bound: the key ("F6"); may be empty
        QString detail;   // the portal's error text, where there is one
    };
    // Who asks (as for the RemoteDesktop portal).
    struct Asker {
        QString appId;         // the desktop entry's name without ".desktop"; empty: none
        QString parentWindow;  // "x11:<window id in hex>"; empty: none
    };

    using Answered = std::function<void(const Result&)>;
    using Pressed = std::function<void()>;
    using Ended = std::function<void()>;
    // `answered` gets the outcome of start(), once; `pressed` each
    // activation of the bound shortcut; `ended` the end of a bound session
    // by the desktop (not by close()).
    GlobalShortcutsSession(Asker asker, Answered answered, Pressed pressed, Ended ended);
    ~GlobalShortcutsSession() override;
    GlobalShortcutsSession(const GlobalShortcutsSession&) = delete;
    GlobalShortcutsSession& operator=(const GlobalShortcutsSession&) = delete;

    // Starts asking; returns at once. The outcome comes through `answered`,
    // never before start() returns.
    void start();
    // Withdraws an open request, closes the session; no callback afterwards.
    void close();

    [[nodiscard]] bool bound() const { return step_ == Step::Bound; }
    [[nodiscard]] bool asking() const;

    // The shortcut's id and the session token, as the desktop sees them.
    static const QString kShortcutId;
    static const QString kSessionToken;

private Q_SLOTS:
    void takeResponse(uint response, const QVariantMap& results);
    void takeClosed(const QVariantMap& details);
    void takeActivated(const QDBusObjectPath& session, const QString& shortcut,
                       qulonglong timestamp, const QVariantMap& options);
    void portalGone();

private:
    enum class Step { Idle, Probing, Creating, Binding, Bound, Over };

    void probe();
    void create();
    void ask(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void proceed(uint response, const QVariantMap& results);
    void finish(Result result);
    void withdrawRequest();
    void closeSession();
    void subscribeResponse(const QString& path);
    void unsubscribeResponse();

    QDBusConnection bus_;
    Asker asker_;
    Answered answered_;
    Pressed pressed_;
    Ended ended_;
    Step step_ = Step::Idle;
    unsigned calls_ = 0;   // tells a call's reply from those of calls given up
    QString requestPath_;  // the request whose Response is awaited
    bool requestOpen_ = false;
    QString sessionPath_;  // once CreateSession is called
    bool sessionOpen_ = false;
    QTimer patience_;  // how long an answer is awaited
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    unsigned tokens_ = 0;
};

}  // namespace tippomat::portal
