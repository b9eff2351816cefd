#include "runtime/portal/remote_desktop_session.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace tippomat::portal {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Device types of SelectDevices and Start.
constexpr uint kKeyboard = 1;

// Response codes of org.freedesktop.portal.Request.
constexpr uint kGranted = 0;
constexpr uint kCancelled = 1;

using namespace std::chrono_literals;
// Setting up needs no person: the portal answers at once.
constexpr auto kSetupPatience = 30s;
// Start shows the desktop's dialog: the user reads it and decides.
constexpr auto kDialogPatience = 5min;
// A method call's own reply (not its Response).
constexpr int kCallTimeoutMs = 10'000;

// Errors of a bus without the portal, or a portal without the interface.
bool portalMissing(const QDBusMessage& error) {
    const QString name = error.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject");
}

QString pathOf(const QVariant& value) {
    // The session handle is a string in the portal's documentation; some
    // portals send an object path.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

}  // namespace

RemoteDesktopSession::RemoteDesktopSession(std::function<void()> ended)
    : bus_(QDBusConnection::sessionBus()), ended_(std::move(ended)) {}

RemoteDesktopSession::~RemoteDesktopSession() {
    if (!sessionPath_.isEmpty() && !closed_ && bus_.isConnected()) {
        bus_.send(QDBusMessage::createMethodCall(kService, sessionPath_, kSession,
                                                 QStringLiteral("Close")));
        bus_.disconnect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                        SLOT(takeClosed(QVariantMap)));
    }
}

bool RemoteDesktopSession::keyboardOffered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // Reading the property starts an activatable portal that is not running yet.
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kObject, kProperties, QStringLiteral("Get"));
    get << kRemoteDesktop << QStringLiteral("AvailableDeviceTypes");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    const QVariant types = reply.arguments().front().value<QDBusVariant>().variant();
    return (types.toUInt() & kKeyboard) != 0;
}

QString RemoteDesktopSession::newToken() {
    // Unique on this connection; the random part keeps two instances of the
    // program on one connection's name apart as well.
    return QStringLiteral("tippomat%1_%2")
        .arg(++tokens_)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QString RemoteDesktopSession::objectPath(const char* kind, const QString& token) const {
    QString sender = bus_.baseService();  // ":1.42" becomes "1_42"
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kObject + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + sender +
           QLatin1Char('/') + token;
}

void RemoteDesktopSession::watchSession(const QString& path) {
    if (!sessionPath_.isEmpty()) {
        bus_.disconnect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                        SLOT(takeClosed(QVariantMap)));
    }
    sessionPath_ = path;
    bus_.connect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                 SLOT(takeClosed(QVariantMap)));
}

RemoteDesktopSession::Answer RemoteDesktopSession::request(const QString& method,
                                                           QList<QVariant> arguments,
                                                           QVariantMap options,
                                                           std::chrono::milliseconds patience,
                                                           QDBusMessage& error) {
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    QString path = objectPath("request", token);
    const auto subscribe = [this](const QString& p) {
        bus_.connect(kService, p, kRequest, QStringLiteral("Response"), this,
                     SLOT(takeResponse(uint, QVariantMap)));
    };
    const auto unsubscribe = [this](const QString& p) {
        bus_.disconnect(kService, p, kRequest, QStringLiteral("Response"), this,
                        SLOT(takeResponse(uint, QVariantMap)));
    };
    answer_ = Answer{};
    subscribe(path);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kRemoteDesktop, method);
    arguments.append(options);
    call.setArguments(arguments);
    // Blocking leaves every other event queued, the Response signal too.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        unsubscribe(path);
        error = reply;
        return {};
    }
    const QString handle = reply.arguments().front().value<QDBusObjectPath>().path();
    if (handle != path && !handle.isEmpty()) {
        // A portal older than handle tokens: its own path, known only now.
        unsubscribe(path);
        path = handle;
        subscribe(path);
    }

    if (!answer_.came && !closed_) {
        QEventLoop loop;
        QTimer::singleShot(patience, &loop, &QEventLoop::quit);
        waiting_ = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waiting_ = nullptr;
    }
    unsubscribe(path);
    if (!answer_.came) {
        // Withdraws the question (the dialog, if the desktop shows one).
        bus_.send(
            QDBusMessage::createMethodCall(kService, path, kRequest, QStringLiteral("Close")));
    }
    return answer_;
}

RemoteDesktopSession::Result RemoteDesktopSession::start() {
    if (!bus_.isConnected()) {
        return {Outcome::NoPortal, bus_.lastError().message()};
    }
    watcher_ = std::make_unique<QDBusServiceWatcher>(kService, bus_,
                                                     QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this,
            &RemoteDesktopSession::portalGone);

    const auto failed = [](const Answer& answer, const QDBusMessage& error,
                           Outcome timedOut) -> Result {
        if (error.type() == QDBusMessage::ErrorMessage) {
            return {portalMissing(error) ? Outcome::NoPortal : Outcome::Failed,
                    error.errorMessage()};
        }
        if (!answer.came) {
            return {timedOut, {}};
        }
        return {answer.response == kCancelled ? Outcome::Refused : Outcome::Failed, {}};
    };

    // CreateSession: the session's path is known before the answer, so its
    // Closed signal is watched from the start.
    QDBusMessage error;
    const QString sessionToken = newToken();
    watchSession(objectPath("session", sessionToken));
    Answer answer =
        request(QStringLiteral("CreateSession"), {},
                {{QStringLiteral("session_handle_token"), sessionToken}}, kSetupPatience, error);
    if (closed_) {
        return {Outcome::Closed, {}};
    }
    if (!answer.came || answer.response != kGranted) {
        return failed(answer, error, Outcome::TimedOut);
    }
    const QString handle = pathOf(answer.results.value(QStringLiteral("session_handle")));
    if (handle.isEmpty()) {
        return {Outcome::Failed, {}};
    }
    if (handle != sessionPath_) {
        watchSession(handle);
    }

    // The keyboard only. No restore token is asked for (persist_mode keeps
    // its default, 0): the desktop asks again in the next run.
    answer = request(QStringLiteral("SelectDevices"),
                     {QVariant::fromValue(QDBusObjectPath(sessionPath_))},
                     {{QStringLiteral("types"), kKeyboard}}, kSetupPatience, error);
    if (closed_) {
        return {Outcome::Closed, {}};
    }
    if (!answer.came || answer.response != kGranted) {
        return failed(answer, error, Outcome::TimedOut);
    }

    // Start: here the desktop asks the user. No parent window: the window is
    // an X11 one, which a Wayland desktop's dialog cannot be attached to.
    answer = request(QStringLiteral("Start"),
                     {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()}, {},
                     kDialogPatience, error);
    if (closed_) {
        return {Outcome::Closed, {}};
    }
    if (!answer.came || answer.response != kGranted) {
        return failed(answer, error, Outcome::TimedOut);
    }
    if ((answer.results.value(QStringLiteral("devices")).toUInt() & kKeyboard) == 0) {
        return {Outcome::NoKeyboard, {}};
    }
    running_ = true;
    return {Outcome::Started, {}};
}

bool RemoteDesktopSession::tap(int keysym) {
    if (!running_) {
        return false;
    }
    for (const uint state : {1U, 0U}) {
        QDBusMessage notify = QDBusMessage::createMethodCall(
            kService, kObject, kRemoteDesktop, QStringLiteral("NotifyKeyboardKeysym"));
        notify << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap() << keysym
               << state;
        // The reply is not awaited; an error in it means the session is unusable.
        auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    if (call->isError() && running_) {
                        end();
                    }
                });
    }
    return true;
}

void RemoteDesktopSession::takeResponse(uint response, const QVariantMap& results) {
    answer_ = Answer{true, response, results};
    if (waiting_ != nullptr) {
        waiting_->quit();
    }
}

void RemoteDesktopSession::takeClosed(const QVariantMap& /*details*/) { end(); }

void RemoteDesktopSession::portalGone() { end(); }

void RemoteDesktopSession::end() {
    if (closed_) {
        return;
    }
    closed_ = true;
    const bool wasRunning = running_;
    running_ = false;
    if (waiting_ != nullptr) {
        waiting_->quit();
    } else if (wasRunning && ended_) {
        ended_();
    }
}

}  // namespace tippomat::portal
