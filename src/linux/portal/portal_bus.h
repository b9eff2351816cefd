#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>

class QDBusError;

// What every conversation with the desktop's portals (xdg-desktop-portal on
// the session bus) has in common: its names, the paths of the request and
// session objects it makes for a caller, who the caller is, and how its
// errors read.
namespace tippomat::portal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Response codes of org.freedesktop.portal.Request.
inline constexpr uint kGranted = 0;
inline constexpr uint kCancelled = 1;

// Whether the error says that the portal, or the interface asked for, is not
// there.
[[nodiscard]] bool portalMissing(const QDBusError& error);
// The error's text for the user; its name where it has none.
[[nodiscard]] QString detailOf(const QDBusError& error);
// A session handle, which the portal's documentation gives as a string and
// some portals send as an object path.
[[nodiscard]] QString pathOf(const QVariant& value);

// The object path the portal gives a request or session (kind "request" or
// "session") of this connection's that carries the token:
// /org/freedesktop/portal/desktop/KIND/SENDER/TOKEN.
[[nodiscard]] QString objectPath(const QDBusConnection& bus, const char* kind,
                                 const QString& token);
// A token unique on this connection (`counter` counts this caller's), with a
// random part that keeps two instances of the program on one connection's
// name apart as well.
[[nodiscard]] QString newToken(unsigned& counter);

// Tells the portal the caller's application id (`appId`, the desktop entry's
// name without ".desktop") through org.freedesktop.host.portal.Registry,
// where the portal has it (xdg-desktop-portal 1.19 and later; older ones
// take the id of a program outside a sandbox from the systemd scope its
// launcher started it in, app-…-<id>-….scope). Sent before any other call of
// the connection, since the portal settles who the caller is at its first
// call; the reply is not awaited, and a portal without the registry answers
// with an error that changes nothing. Nothing is sent for an empty id.
void registerApp(QDBusConnection& bus, const QString& appId);

}  // namespace tippomat::portal
