#include "linux/portal/portal_bus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QRandomGenerator>
#include <QVariantMap>

namespace tippomat::portal {

bool portalMissing(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownMethod:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownProperty:
            return true;
        default:
            return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

QString detailOf(const QDBusError& error) {
    return error.message().isEmpty() ? error.name() : error.message();
}

QString pathOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

QString objectPath(const QDBusConnection& bus, const char* kind, const QString& token) {
    QString sender = bus.baseService();  // ":1.42" becomes "1_42"
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return kObject + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + sender +
           QLatin1Char('/') + token;
}

QString newToken(unsigned& counter) {
    return QStringLiteral("tippomat%1_%2")
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void registerApp(QDBusConnection& bus, const QString& appId) {
    if (appId.isEmpty() || !bus.isConnected()) {
        return;
    }
    QDBusMessage registration = QDBusMessage::createMethodCall(
        kService, kObject, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    registration << appId << QVariantMap();
    bus.send(registration);
}

}  // namespace tippomat::portal
