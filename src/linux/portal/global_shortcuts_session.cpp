#include "linux/portal/global_shortcuts_session.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QList>
#include <chrono>
#include <optional>

#include "linux/portal/portal_bus.h"

namespace tippomat::portal {
namespace {

// One element of the portal's a(sa{sv}): a shortcut's id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace
}  // namespace tippomat::portal

Q_DECLARE_METATYPE(tippomat::portal::Shortcut)

namespace tippomat::portal {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

using namespace std::chrono_literals;
// Reading the property may start the portal and its backends first.
constexpr auto kProbePatience = 10s;
// CreateSession needs no person.
constexpr auto kSetupPatience = 5s;
// BindShortcuts may show the desktop's dialog: the user reads it and decides.
constexpr auto kDialogPatience = 5min;

// The shortcut as Tippomat asks for it.
QList<Shortcut> wantedShortcuts() {
    return {{GlobalShortcutsSession::kShortcutId,
             {{QStringLiteral("description"), QStringLiteral("Tippomat anhalten")},
              // F6 written as the portal names keys for a trigger.
              {QStringLiteral("preferred_trigger"), QStringLiteral("F6")}}}};
}

// The shortcuts of a Response's results, where it names any.
std::optional<QList<Shortcut>> shortcutsIn(const QVariantMap& results) {
    const auto found = results.constFind(QStringLiteral("shortcuts"));
    if (found == results.constEnd()) {
        return std::nullopt;
    }
    QList<Shortcut> shortcuts;
    if (found->canConvert<QDBusArgument>()) {
        found->value<QDBusArgument>() >> shortcuts;
    } else {
        shortcuts = found->value<QList<Shortcut>>();
    }
    return shortcuts;
}

// The key of the stop shortcut among them, when it is bound: its trigger
// description (possibly empty), or nothing when the list lacks it.
std::optional<QString> stopTrigger(const QList<Shortcut>& shortcuts) {
    for (const Shortcut& shortcut : shortcuts) {
        if (shortcut.id == GlobalShortcutsSession::kShortcutId) {
            return shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        }
    }
    return std::nullopt;
}

}  // namespace

const QString GlobalShortcutsSession::kShortcutId = QStringLiteral("stop");
const QString GlobalShortcutsSession::kSessionToken = QStringLiteral("Tippomat");

GlobalShortcutsSession::GlobalShortcutsSession(Asker asker, Answered answered, Pressed pressed,
                                               Ended ended)
    : bus_(QDBusConnection::sessionBus()),
      asker_(std::move(asker)),
      answered_(std::move(answered)),
      pressed_(std::move(pressed)),
      ended_(std::move(ended)) {
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    patience_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, [this] { finish({Outcome::TimedOut, {}, {}}); });
}

GlobalShortcutsSession::~GlobalShortcutsSession() { close(); }

bool GlobalShortcutsSession::asking() const {
    return step_ == Step::Probing || step_ == Step::Creating || step_ == Step::Binding;
}

void GlobalShortcutsSession::start() {
    if (step_ != Step::Idle) {
        return;
    }
    step_ = Step::Probing;
    registerApp(bus_, asker_.appId);
    probe();
}

void GlobalShortcutsSession::close() {
    if (step_ == Step::Over) {
        return;
    }
    step_ = Step::Over;
    ++calls_;
    patience_.stop();
    withdrawRequest();
    closeSession();
    watcher_.reset();
}

void GlobalShortcutsSession::probe() {
    if (!bus_.isConnected()) {
        const QString why = bus_.lastError().message();
        QTimer::singleShot(0, this, [this, why] { finish({Outcome::NotOffered, {}, why}); });
        return;
    }
    watcher_ = std::make_unique<QDBusServiceWatcher>(kService, bus_,
                                                     QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            &GlobalShortcutsSession::portalGone);
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kObject, kProperties, QStringLiteral("Get"));
    get << kGlobalShortcuts << QStringLiteral("version");
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    const unsigned id = ++calls_;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        if (id != calls_ || step_ != Step::Probing) {
            return;
        }
        const QDBusPendingReply<QDBusVariant> reply = *c;
        if (reply.isError()) {
            // Whatever the error: a portal without the interface answers
            // that it knows no such interface or property.
            finish({Outcome::NotOffered, {}, detailOf(reply.error())});
            return;
        }
        create();
    });
    patience_.start(kProbePatience);
}

void GlobalShortcutsSession::create() {
    // The session's Closed signal is watched from the start: its path is
    // known before the answer.
    sessionPath_ = objectPath(bus_, "session", kSessionToken);
    bus_.connect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                 SLOT(takeClosed(QVariantMap)));
    bus_.connect(kService, kObject, kGlobalShortcuts, QStringLiteral("Activated"), this,
                 SLOT(takeActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    sessionOpen_ = true;
    ask(Step::Creating, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), kSessionToken},
         {QStringLiteral("shortcuts"), QVariant::fromValue(wantedShortcuts())}});
}

void GlobalShortcutsSession::ask(Step step, const QString& method, QList<QVariant> arguments,
                                 QVariantMap options) {
    step_ = step;
    const QString token = newToken(tokens_);
    options.insert(QStringLiteral("handle_token"), token);
    subscribeResponse(objectPath(bus_, "request", token));
    requestOpen_ = true;

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kGlobalShortcuts, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const unsigned id = ++calls_;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, id, step](QDBusPendingCallWatcher* c) {
                c->deleteLater();
                if (id != calls_ || step_ != step) {
                    return;  // the Response came first and moved on, or given up
                }
                const QDBusPendingReply<QDBusObjectPath> reply = *c;
                if (reply.isError()) {
                    requestOpen_ = false;  // no request was made
                    finish({portalMissing(reply.error()) ? Outcome::NotOffered : Outcome::Failed,
                            {},
                            detailOf(reply.error())});
                    return;
                }
                const QString handle = reply.value().path();
                if (!handle.isEmpty() && handle != requestPath_) {
                    // A portal older than handle tokens: its own path.
                    unsubscribeResponse();
                    subscribeResponse(handle);
                }
                if (step == Step::Binding) {
                    patience_.start(kDialogPatience);  // the desktop may ask the user now
                }
            });
    patience_.start(kSetupPatience);
}

void GlobalShortcutsSession::takeResponse(uint response, const QVariantMap& results) {
    if (!calledFromDBus() || message().path() != requestPath_ || !asking()) {
        return;
    }
    proceed(response, results);
}

void GlobalShortcutsSession::proceed(uint response, const QVariantMap& results) {
    requestOpen_ = false;
    unsubscribeResponse();
    if (response != kGranted) {
        finish({response == kCancelled ? Outcome::Refused : Outcome::Failed, {}, {}});
        return;
    }
    const std::optional<QList<Shortcut>> shortcuts = shortcutsIn(results);
    switch (step_) {
        case Step::Creating: {
            const QString handle = pathOf(results.value(QStringLiteral("session_handle")));
            if (!handle.isEmpty() && handle != sessionPath_) {
                bus_.disconnect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                                SLOT(takeClosed(QVariantMap)));
                sessionPath_ = handle;
                bus_.connect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                             SLOT(takeClosed(QVariantMap)));
            }
            if (shortcuts) {
                // Bound at CreateSession (KDE Plasma 5.27), or not at all:
                // that desktop's BindShortcuts would only open its settings.
                const std::optional<QString> trigger = stopTrigger(*shortcuts);
                if (trigger && !trigger->isEmpty()) {
                    finish({Outcome::Bound, *trigger, {}});
                } else {
                    finish({Outcome::NotOffered, {}, {}});
                }
                return;
            }
            ask(Step::Binding, QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(sessionPath_)),
                 QVariant::fromValue(wantedShortcuts()), asker_.parentWindow},
                {});
            return;
        }
        case Step::Binding: {
            const std::optional<QString> trigger =
                shortcuts ? stopTrigger(*shortcuts) : std::nullopt;
            if (trigger) {
                finish({Outcome::Bound, *trigger, {}});
            } else {
                // Allowed without it: the user took it out of the dialog.
                finish({Outcome::Refused, {}, {}});
            }
            return;
        }
        default:
            return;
    }
}

void GlobalShortcutsSession::finish(Result result) {
    if (!asking()) {
        return;
    }
    patience_.stop();
    if (result.outcome == Outcome::Bound) {
        step_ = Step::Bound;
    } else {
        close();
    }
    // Last: the owner may let this object go now.
    answered_(result);
}

void GlobalShortcutsSession::takeClosed(const QVariantMap& /*details*/) {
    if (!calledFromDBus() || message().path() != sessionPath_) {
        return;
    }
    sessionOpen_ = false;
    if (step_ == Step::Bound) {
        close();
        ended_();
    } else if (asking()) {
        finish({Outcome::Closed, {}, {}});
    }
}

void GlobalShortcutsSession::takeActivated(const QDBusObjectPath& session, const QString& shortcut,
                                           qulonglong /*timestamp*/,
                                           const QVariantMap& /*options*/) {
    if (step_ == Step::Bound && session.path() == sessionPath_ && shortcut == kShortcutId) {
        pressed_();
    }
}

void GlobalShortcutsSession::portalGone() {
    requestOpen_ = false;
    sessionOpen_ = false;
    if (step_ == Step::Bound) {
        close();
        ended_();
    } else if (asking() && step_ != Step::Probing) {
        finish({Outcome::Closed, {}, {}});
    }
}

void GlobalShortcutsSession::withdrawRequest() {
    if (requestOpen_) {
        bus_.send(QDBusMessage::createMethodCall(kService, requestPath_, kRequest,
                                                 QStringLiteral("Close")));
        requestOpen_ = false;
    }
    unsubscribeResponse();
}

void GlobalShortcutsSession::closeSession() {
    if (!sessionPath_.isEmpty()) {
        if (sessionOpen_ && bus_.isConnected()) {
            // The desktop gives the key back to the windows.
            bus_.send(QDBusMessage::createMethodCall(kService, sessionPath_, kSession,
                                                     QStringLiteral("Close")));
        }
        bus_.disconnect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                        SLOT(takeClosed(QVariantMap)));
        bus_.disconnect(kService, kObject, kGlobalShortcuts, QStringLiteral("Activated"), this,
                        SLOT(takeActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        sessionPath_.clear();
    }
    sessionOpen_ = false;
}

void GlobalShortcutsSession::subscribeResponse(const QString& path) {
    requestPath_ = path;
    bus_.connect(kService, requestPath_, kRequest, QStringLiteral("Response"), this,
                 SLOT(takeResponse(uint, QVariantMap)));
}

void GlobalShortcutsSession::unsubscribeResponse() {
    if (!requestPath_.isEmpty()) {
        bus_.disconnect(kService, requestPath_, kRequest, QStringLiteral("Response"), this,
                        SLOT(takeResponse(uint, QVariantMap)));
        requestPath_.clear();
    }
}

}  // namespace tippomat::portal
