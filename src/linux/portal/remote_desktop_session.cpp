#include "linux/portal/remote_desktop_session.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <chrono>

#include <dbus/dbus.h>

#include "linux/portal/portal_bus.h"

namespace tippomat::portal {
namespace {

const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

// Device types of SelectDevices and Start.
constexpr uint kKeyboard = 1;

using namespace std::chrono_literals;
// Reading the property may start the portal and its backends first (D-Bus
// activation).
constexpr auto kProbePatience = 10s;
// Setting a session up needs no person: the portal answers at once. This
// bounds each call's reply and each Response of CreateSession and
// SelectDevices, and the reply of Start.
constexpr auto kSetupPatience = 5s;
// The Response of Start is the user's answer to the desktop's dialog: the
// user reads it and decides, and the window stays live meanwhile.
constexpr auto kDialogPatience = 5min;
// A Closed that came while a Response was awaited: the Response may be on
// its way (GNOME's Cancel sends Closed first), and it tells what happened.
constexpr auto kClosedGrace = 1s;

// A name for a new bus connection of this program's, unique in it.
QString newBusName() {
    static unsigned made = 0;
    return QStringLiteral("tippomat-remote-desktop-%1").arg(++made);
}

}  // namespace

RemoteDesktopSession::RemoteDesktopSession(Asker asker, Answered answered, Ended ended)
    : busName_(newBusName()),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName_)),
      asker_(std::move(asker)),
      answered_(std::move(answered)),
      ended_(std::move(ended)) {
    patience_.setSingleShot(true);
    connect(&patience_, &QTimer::timeout, this, [this] { finish({Outcome::TimedOut, {}}); });
    closedGrace_.setSingleShot(true);
    closedGrace_.setInterval(kClosedGrace);
    connect(&closedGrace_, &QTimer::timeout, this, [this] { finish({Outcome::Closed, {}}); });
}

RemoteDesktopSession::~RemoteDesktopSession() {
    close();
    // The connection goes with the session (once bus_ goes too): the portal
    // closes whatever of the session is left when its connection goes.
    QDBusConnection::disconnectFromBus(busName_);
}

bool RemoteDesktopSession::asking() const {
    return step_ == Step::Probing || step_ == Step::Creating || step_ == Step::Selecting ||
           step_ == Step::Starting;
}

void RemoteDesktopSession::start() {
    if (step_ != Step::Idle) {
        return;
    }
    step_ = Step::Probing;
    registerApp(bus_, asker_.appId);
    probe();
}

void RemoteDesktopSession::close() {
    if (step_ == Step::Over) {
        return;
    }
    step_ = Step::Over;
    ++calls_;  // replies still to come are of no interest
    patience_.stop();
    closedGrace_.stop();
    withdrawRequest();
    closeSession();
    watcher_.reset();
}

void RemoteDesktopSession::probe() {
    if (!bus_.isConnected()) {
        // Told through the event loop, as every outcome.
        const QString why = bus_.lastError().message();
        QTimer::singleShot(0, this, [this, why] { finish({Outcome::NotOffered, why}); });
        return;
    }
    watcher_ = std::make_unique<QDBusServiceWatcher>(kService, bus_,
                                                     QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            &RemoteDesktopSession::portalGone);

    // Reading the property starts an activatable portal that is not running yet.
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kObject, kProperties, QStringLiteral("Get"));
    get << kRemoteDesktop << QStringLiteral("AvailableDeviceTypes");
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    const unsigned id = ++calls_;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        if (id != calls_ || step_ != Step::Probing) {
            return;
        }
        const QDBusPendingReply<QDBusVariant> reply = *c;
        if (reply.isError()) {
            finish({Outcome::NotOffered, detailOf(reply.error())});
            return;
        }
        if ((reply.value().variant().toUInt() & kKeyboard) == 0) {
            finish({Outcome::NotOffered, {}});
            return;
        }
        // CreateSession: the session's path is known before the answer, so
        // its Closed signal is watched from the start.
        const QString sessionToken = newToken(tokens_);
        watchSession(objectPath(bus_, "session", sessionToken));
        sessionOpen_ = true;
        ask(Step::Creating, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), sessionToken}});
    });
    patience_.start(kProbePatience);
}

void RemoteDesktopSession::ask(Step step, const QString& method, QList<QVariant> arguments,
                               QVariantMap options) {
    step_ = step;
    const QString token = newToken(tokens_);
    options.insert(QStringLiteral("handle_token"), token);
    subscribeResponse(objectPath(bus_, "request", token));
    requestOpen_ = true;

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kRemoteDesktop, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const unsigned id = ++calls_;
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, id, step](QDBusPendingCallWatcher* c) {
                c->deleteLater();
                // The Response may have come first and moved on.
                if (id == calls_ && step_ == step) {
                    takeReply(c, step);
                }
            });
    patience_.start(kSetupPatience);
}

void RemoteDesktopSession::takeReply(QDBusPendingCallWatcher* call, Step step) {
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        requestOpen_ = false;  // the call failed: no request was made
        finish({portalMissing(reply.error()) ? Outcome::NoPortal : Outcome::Failed,
                detailOf(reply.error())});
        return;
    }
    const QString handle = reply.value().path();
    if (!handle.isEmpty() && handle != requestPath_) {
        // A portal older than handle tokens: its own path, known only now.
        unsubscribeResponse();
        subscribeResponse(handle);
    }
    if (step == Step::Starting && !closedGrace_.isActive()) {
        patience_.start(kDialogPatience);  // the user decides now
    }
}

void RemoteDesktopSession::takeResponse(uint response, const QVariantMap& results) {
    // Deliveries queued before the subscription moved on are of no interest.
    if (!calledFromDBus() || message().path() != requestPath_ || !asking()) {
        return;
    }
    proceed(response, results);
}

void RemoteDesktopSession::proceed(uint response, const QVariantMap& results) {
    requestOpen_ = false;
    unsubscribeResponse();
    const bool closedMeanwhile = closedGrace_.isActive();
    closedGrace_.stop();
    if (response != kGranted) {
        // The user's answer, even when the session's Closed came first.
        finish({response == kCancelled ? Outcome::Refused : Outcome::Failed, {}});
        return;
    }
    if (closedMeanwhile) {
        finish({Outcome::Closed, {}});
        return;
    }
    switch (step_) {
        case Step::Creating: {
            const QString handle = pathOf(results.value(QStringLiteral("session_handle")));
            if (handle.isEmpty()) {
                finish({Outcome::Failed, {}});
                return;
            }
            if (handle != sessionPath_) {
                watchSession(handle);
            }
            // The keyboard only. No restore token is asked for (persist_mode
            // keeps its default, 0): the desktop asks again in the next run.
            ask(Step::Selecting, QStringLiteral("SelectDevices"),
                {QVariant::fromValue(QDBusObjectPath(sessionPath_))},
                {{QStringLiteral("types"), kKeyboard}});
            return;
        }
        case Step::Selecting:
            // Here the desktop asks the user, in a dialog over the window
            // (GNOME puts it there and names the program after the window).
            ask(Step::Starting, QStringLiteral("Start"),
                {QVariant::fromValue(QDBusObjectPath(sessionPath_)), asker_.parentWindow}, {});
            return;
        case Step::Starting:
            if ((results.value(QStringLiteral("devices")).toUInt() & kKeyboard) == 0) {
                finish({Outcome::NoKeyboard, {}});
            } else {
                finish({Outcome::Started, {}});
            }
            return;
        default:
            return;
    }
}

void RemoteDesktopSession::finish(Result result) {
    if (!asking()) {
        return;
    }
    patience_.stop();
    closedGrace_.stop();
    if (result.outcome == Outcome::Started) {
        step_ = Step::Running;
    } else {
        close();
    }
    // Last: the owner may let this object go now.
    answered_(result);
}

void RemoteDesktopSession::takeClosed(const QVariantMap& /*details*/) {
    if (!calledFromDBus() || message().path() != sessionPath_) {
        return;
    }
    sessionOpen_ = false;
    if (step_ == Step::Running) {
        close();
        ended_(Ending::ByDesktop, {});
    } else if (asking()) {
        if (requestOpen_) {
            // Decided by the Response, if it comes.
            patience_.stop();
            closedGrace_.start();
        } else {
            finish({Outcome::Closed, {}});
        }
    }
}

void RemoteDesktopSession::portalGone() {
    // Nothing of it is left to close.
    requestOpen_ = false;
    sessionOpen_ = false;
    if (step_ == Step::Running) {
        close();
        ended_(Ending::ByDesktop, {});
    } else if (asking() && step_ != Step::Probing) {
        finish({Outcome::Closed, {}});
    }
}

bool RemoteDesktopSession::key(quint32 keysym, bool down) {
    if (!running()) {
        return false;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kObject, kRemoteDesktop,
                                                         QStringLiteral("NotifyKeyboardKeysym"));
    notify << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap()
           << static_cast<int>(keysym) << static_cast<uint>(down ? 1 : 0);
    // The reply is not awaited; an error in it means the session is unusable.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* c) {
        c->deleteLater();
        if (!c->isError() || step_ != Step::Running) {
            return;
        }
        if (!bus_.isConnected()) {
            // Not refused: the connection has gone, and the session with it.
            sessionOpen_ = false;
            close();
            ended_(Ending::Lost, {});
            return;
        }
        keyRefused(detailOf(c->error()));
    });
    return true;
}

void RemoteDesktopSession::flushBus() {
    if (!bus_.isConnected()) {
        return;
    }
    static_cast<void>(bus_.call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        QDBus::Block, 250));
}

int RemoteDesktopSession::busSocket() const {
    int fd = -1;
    auto* connection = static_cast<DBusConnection*>(bus_.internalPointer());
    if (!bus_.isConnected() || connection == nullptr ||
        dbus_connection_get_socket(connection, &fd) == FALSE) {
        return -1;
    }
    return fd;
}

void RemoteDesktopSession::keyRefused(const QString& detail) {
    if (step_ != Step::Running) {
        return;
    }
    // The desktop may still show the session as active: it is closed here.
    close();
    ended_(Ending::KeyRefused, detail);
}

void RemoteDesktopSession::withdrawRequest() {
    if (requestOpen_) {
        // The desktop's dialog goes with it.
        bus_.send(QDBusMessage::createMethodCall(kService, requestPath_, kRequest,
                                                 QStringLiteral("Close")));
        requestOpen_ = false;
    }
    unsubscribeResponse();
}

void RemoteDesktopSession::closeSession() {
    if (sessionOpen_ && bus_.isConnected()) {
        bus_.send(QDBusMessage::createMethodCall(kService, sessionPath_, kSession,
                                                 QStringLiteral("Close")));
    }
    sessionOpen_ = false;
    forgetSession();
}

void RemoteDesktopSession::subscribeResponse(const QString& path) {
    requestPath_ = path;
    bus_.connect(kService, requestPath_, kRequest, QStringLiteral("Response"), this,
                 SLOT(takeResponse(uint, QVariantMap)));
}

void RemoteDesktopSession::unsubscribeResponse() {
    if (!requestPath_.isEmpty()) {
        bus_.disconnect(kService, requestPath_, kRequest, QStringLiteral("Response"), this,
                        SLOT(takeResponse(uint, QVariantMap)));
        requestPath_.clear();
    }
}

void RemoteDesktopSession::watchSession(const QString& path) {
    forgetSession();
    sessionPath_ = path;
    bus_.connect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                 SLOT(takeClosed(QVariantMap)));
}

void RemoteDesktopSession::forgetSession() {
    if (!sessionPath_.isEmpty()) {
        bus_.disconnect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                        SLOT(takeClosed(QVariantMap)));
    }
}

}  // namespace tippomat::portal
