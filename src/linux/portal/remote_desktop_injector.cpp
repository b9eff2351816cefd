#include "linux/portal/remote_desktop_injector.h"

#include <cstdint>

#include "keys/code_points.h"
#include "keys/keysym.h"
#include "linux/key_guard/key_guard_messages.h"
#include "linux/portal/remote_desktop_session.h"
#include "schedule/key_hold.h"
#include "window/texts.h"

namespace tippomat::portal {
namespace {

// The user's message for an answer of the desktop that is no session.
std::u16string messageForAnswer(const RemoteDesktopSession::Result& result) {
    using Outcome = RemoteDesktopSession::Outcome;
    const std::u16string detail = result.detail.toStdU16String();
    switch (result.outcome) {
        case Outcome::Started:
            return {};
        case Outcome::NotOffered:
        case Outcome::NoPortal:
            return texts::portalMissing(detail);
        case Outcome::Refused:
            return texts::portalRefused();
        case Outcome::NoKeyboard:
            return texts::portalWithoutKeyboard();
        case Outcome::TimedOut:
            return texts::portalTimedOut();
        case Outcome::Closed:
            return texts::portalClosedEarly();
        case Outcome::Failed:
            break;
    }
    return texts::portalFailed(detail);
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
        if (guard_.start({keyguard::kPortalSide})) {
            guard_.busConnection(session_->busSocket());
        }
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
        onAnswer(messageForAnswer(result));
    }
}

void RemoteDesktopInjector::ended(RemoteDesktopSession::Ending ending, const QString& detail) {
    held_.clear();  // nothing is down in a session that is over
    guard_.released();
    guard_.busConnection(-1);
    switch (ending) {
        case RemoteDesktopSession::Ending::KeyRefused:
            over_ = texts::portalKeyRefused(detail.toStdU16String());
            break;
        case RemoteDesktopSession::Ending::Lost:
            over_ = guard_.hungUp() ? texts::portalHungUp() : texts::portalEnded();
            break;
        case RemoteDesktopSession::Ending::ByDesktop:
            over_ = texts::portalEnded();
            break;
    }
    if (lost_) {
        lost_(over_);
    }
}

std::u16string RemoteDesktopInjector::press(std::u16string_view text) {
    if (!session_ || !session_->running()) {
        return over_.empty() ? texts::portalEnded() : over_;
    }
    static_cast<void>(release());
    std::vector<keyguard::Key> keysyms;
    for (const char32_t cp : codePoints(text)) {
        keysyms.push_back(keysymFor(cp));
    }
    guard_.pressed(keysyms, kKeyHoldMs);
    for (const std::uint32_t keysym : keysyms) {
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
    if (!down.empty()) {
        guard_.released();
    }
    return {};
}

void RemoteDesktopInjector::flush() {
    if (session_) {
        session_->flushBus();
    }
}

}  // namespace tippomat::portal
