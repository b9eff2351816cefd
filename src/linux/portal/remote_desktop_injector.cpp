#include "linux/portal/remote_desktop_injector.h"

#include <cstdint>

#include "keys/code_points.h"
#include "linux/portal/remote_desktop_session.h"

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
        case Outcome::NotOffered:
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

const std::u16string kStartAgain =
    u" Zum Weitertippen erneut auf „Start“ klicken; der Desktop fragt dann noch einmal nach der "
    u"Erlaubnis.";

const std::u16string kEnded =
    u"Die Fernsteuerung wurde vom Desktop beendet, deshalb sendet Tippomat keine Tasten mehr." +
    kStartAgain;

std::u16string keyRefused(const QString& detail) {
    return u"Der Desktop hat eine Taste von Tippomat abgewiesen (Meldung des Desktops: " +
           detail.toStdU16String() +
           u"). Tippomat hat die Fernsteuerung deshalb beendet und sendet keine Tasten mehr." +
           kStartAgain;
}

}  // namespace

void RemoteDesktopInjector::SessionEnd::operator()(RemoteDesktopSession* session) const {
    // The session may be the one whose callback is running: it goes once the
    // event loop is back.
    session->close();
    session->deleteLater();
}

RemoteDesktopInjector::RemoteDesktopInjector(LostHandler lost, Unavailable unavailable, Asker asker)
    : lost_(std::move(lost)), unavailable_(std::move(unavailable)), asker_(std::move(asker)) {}

RemoteDesktopInjector::~RemoteDesktopInjector() {
    // A key that is down comes up before the session is closed. The
    // injector never goes inside a callback of its session, so the session
    // can go at once.
    static_cast<void>(release());
    delete session_.release();
}

KeyInjector::Opening RemoteDesktopInjector::open() {
    if (session_ && session_->running()) {
        return Opening::ready();
    }
    if (session_ && session_->asking()) {
        return Opening::asking();  // the question still stands
    }
    // A session that ended is gone for good: ask for a new one.
    held_.clear();
    session_.reset(new RemoteDesktopSession(
        asker_ ? asker_() : RemoteDesktopSession::Asker{},
        [this](const RemoteDesktopSession::Result& result) { answered(result); },
        [this](RemoteDesktopSession::Ending ending, const QString& detail) {
            ended(ending, detail);
        }));
    session_->start();
    return Opening::asking();
}

void RemoteDesktopInjector::withdraw() {
    if (session_ && session_->asking()) {
        session_.reset();
    }
}

void RemoteDesktopInjector::answered(const RemoteDesktopSession::Result& result) {
    if (result.outcome == RemoteDesktopSession::Outcome::Started) {
        over_.clear();
        if (onAnswer) {
            onAnswer({});
        }
        return;
    }
    session_.reset();
    if (result.outcome == RemoteDesktopSession::Outcome::NotOffered && unavailable_) {
        unavailable_();
        return;
    }
    if (onAnswer) {
        onAnswer(describe(result));
    }
}

void RemoteDesktopInjector::ended(RemoteDesktopSession::Ending ending, const QString& detail) {
    held_.clear();  // nothing is down in a session that is over
    over_ = ending == RemoteDesktopSession::Ending::KeyRefused ? keyRefused(detail) : kEnded;
    if (lost_) {
        lost_(over_);
    }
}

std::u16string RemoteDesktopInjector::press(std::u16string_view text) {
    if (!session_ || !session_->running()) {
        return over_.empty() ? kEnded : over_;
    }
    static_cast<void>(release());
    for (const char32_t cp : codePoints(text)) {
        const std::uint32_t keysym = keysymFor(cp);
        session_->key(keysym, true);
        held_.push_back(keysym);
    }
    return {};
}

std::u16string RemoteDesktopInjector::release() {
    std::vector<std::uint32_t> down;
    down.swap(held_);
    if (session_ && session_->running()) {
        for (auto keysym = down.rbegin(); keysym != down.rend(); ++keysym) {
            session_->key(*keysym, false);
        }
    }
    return {};
}

}  // namespace tippomat::portal
