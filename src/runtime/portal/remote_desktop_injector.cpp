#include "runtime/portal/remote_desktop_injector.h"

#include "keys/code_points.h"
#include "runtime/portal/remote_desktop_session.h"

namespace tippomat::portal {
namespace {

const std::u16string kAgain =
    u" Zum Tippen erneut auf „Start“ klicken und die Fernsteuerung im Dialog des Desktops "
    u"erlauben.";

std::u16string withDetail(std::u16string text, const QString& detail) {
    if (!detail.isEmpty()) {
        text += u" (Meldung des Desktops: " + detail.toStdU16String() + u")";
    }
    return text;
}

std::u16string describe(const RemoteDesktopSession::Result& result) {
    using Outcome = RemoteDesktopSession::Outcome;
    switch (result.outcome) {
        case Outcome::Started:
            return {};
        case Outcome::NoPortal:
            return withDetail(
                u"Tippomat kann in dieser Wayland-Sitzung keine Tasten senden: Der Desktop "
                u"bietet keine Fernsteuerung an (das Portal org.freedesktop.portal.RemoteDesktop "
                u"fehlt). Bitte xdg-desktop-portal mit dem Portal des Desktops installieren "
                u"(GNOME: xdg-desktop-portal-gnome, KDE Plasma: xdg-desktop-portal-kde), neu "
                u"anmelden und erneut auf „Start“ klicken.",
                result.detail);
        case Outcome::Refused:
            return u"Die Fernsteuerung wurde nicht erlaubt, deshalb sendet Tippomat keine Tasten." +
                   kAgain;
        case Outcome::NoKeyboard:
            return u"Der Desktop hat die Fernsteuerung ohne die Tastatur erlaubt, deshalb kann "
                   u"Tippomat keine "
                   u"Tasten senden." +
                   kAgain;
        case Outcome::TimedOut:
            return u"Der Desktop hat nicht rechtzeitig auf die Anfrage zur Fernsteuerung "
                   u"geantwortet, deshalb "
                   u"sendet Tippomat keine Tasten." +
                   kAgain;
        case Outcome::Closed:
            return u"Die Fernsteuerung wurde vom Desktop beendet, noch bevor sie begann, deshalb "
                   u"sendet "
                   u"Tippomat keine Tasten." +
                   kAgain;
        case Outcome::Failed:
            break;
    }
    return withDetail(
        u"Der Desktop konnte die Fernsteuerung nicht einrichten, deshalb sendet Tippomat keine "
        u"Tasten. Bitte erneut auf „Start“ klicken; hilft das nicht, die Sitzung neu starten.",
        result.detail);
}

const std::u16string kEnded =
    u"Die Fernsteuerung wurde vom Desktop beendet, deshalb sendet Tippomat keine Tasten mehr. Zum "
    u"Weitertippen erneut auf „Start“ klicken; der Desktop fragt dann noch einmal nach der "
    u"Erlaubnis.";

}  // namespace

bool RemoteDesktopInjector::offered() { return RemoteDesktopSession::keyboardOffered(); }

RemoteDesktopInjector::RemoteDesktopInjector(LostHandler lost) : lost_(std::move(lost)) {}

RemoteDesktopInjector::~RemoteDesktopInjector() = default;

KeyInjector::Opening RemoteDesktopInjector::open() {
    if (session_ && session_->running()) {
        return Opening::ready();
    }
    // A session the desktop ended is gone for good: ask for a new one.
    session_ = std::make_unique<RemoteDesktopSession>([this] { sessionEnded(); });
    const std::u16string problem = describe(session_->start());
    if (!problem.empty()) {
        session_.reset();
    }
    return Opening::from(problem);
}

std::u16string RemoteDesktopInjector::press(std::u16string_view text) {
    if (!session_ || !session_->running()) {
        return kEnded;
    }
    for (const char32_t cp : codePoints(text)) {
        if (!session_->tap(static_cast<int>(keysymFor(cp)))) {
            return kEnded;
        }
    }
    return {};
}

void RemoteDesktopInjector::sessionEnded() {
    if (lost_) {
        lost_(kEnded);
    }
}

}  // namespace tippomat::portal
