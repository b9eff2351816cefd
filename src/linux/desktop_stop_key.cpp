/*
 * Takes F6 either by an X server grab or through a portal GlobalShortcutsSession, chosen at each
 * take(). Off Wayland it grabs directly; on Wayland it opens a portal session and answers Asking,
 * and the real answer comes later through answered(). portal_ remembers whether the portal offered
 * the interface, so an absent one is not asked again, and presses from either route end in
 * onPressed.
 */
#include "linux/desktop_stop_key.h"

#include <QDBusConnection>

#include <utility>

#include "linux/x11/root_grab_stop_key.h"

namespace tippomat::qt {

using portal::GlobalShortcutsSession;

void DesktopStopKey::SessionEnd::operator()(GlobalShortcutsSession* session) const {
    // The session may be the one whose callback is running.
    session->close();
    session->deleteLater();
}

DesktopStopKey::DesktopStopKey(std::string x11Display, bool waylandSession, bool withX11,
                               Asker asker)
    : waylandSession_(waylandSession), withX11_(withX11), asker_(std::move(asker)) {
    if (withX11_) {
        grab_ = std::make_unique<x11::RootGrabStopKey>(std::move(x11Display), waylandSession_);
        grab_->onPressed = [this] { pressed(); };
    }
}

DesktopStopKey::~DesktopStopKey() {
    giveBack();
    delete shortcut_.release();  // never inside one of its callbacks here
}

StopKey::Answer DesktopStopKey::take() {
    if (!waylandSession_) {
        return grab();
    }
    // A session that is already bound or still asking is reused, so a second take() opens no new
    // question.
    if (shortcut_ && (shortcut_->bound() || shortcut_->asking())) {
        return shortcut_->bound() ? Answer::held() : Answer::asking();
    }
    // Checked once: without a session bus portal_ becomes Absent, and later takes go straight to
    // the grab.
    if (portal_ == Portal::Unknown && !QDBusConnection::sessionBus().isConnected()) {
        portal_ = Portal::Absent;  // no session bus: no portal
    }
    if (portal_ == Portal::Absent) {
        return grab();
    }
    shortcut_.reset(new GlobalShortcutsSession(
        asker_ ? asker_() : GlobalShortcutsSession::Asker{},
        [this](const GlobalShortcutsSession::Result& result) { answered(result); },
        [this] { pressed(); },
        [this] {
            // The session ended on its own: its pointer is dropped and the holder hears that the
            // key is lost.
            shortcut_.reset();
            if (onAnswer) {
                onAnswer(Answer::notHeld(Lack::Lost));
            }
        }));
    shortcut_->start();
    return Answer::asking();
}

void DesktopStopKey::giveBack() {
    shortcut_.reset();
    if (grab_) {
        grab_->giveBack();
    }
}

StopKey::Answer DesktopStopKey::grab() {
    if (!grab_) {
        return Answer::notHeld(Lack::NotOffered);
    }
    return grab_->take();
}

void DesktopStopKey::answered(const GlobalShortcutsSession::Result& result) {
    using Outcome = GlobalShortcutsSession::Outcome;
    Answer answer;
    switch (result.outcome) {
        case Outcome::Bound:
            // Refused still marks the portal Offered, so the next take asks it again instead of
            // grabbing.
            portal_ = Portal::Offered;
            answer = Answer::held(Reach::EveryWindow, result.trigger.toStdU16String());
            break;
        case Outcome::Refused:
            portal_ = Portal::Offered;
            shortcut_.reset();
            answer = Answer::notHeld(Lack::Refused);
            break;
        case Outcome::NotOffered:
            // NotOffered marks the portal Absent before falling through, so later takes go
            // straight to the grab; failures and time-outs fall back only this once.
            portal_ = Portal::Absent;
            [[fallthrough]];
        case Outcome::Failed:
        case Outcome::TimedOut:
        case Outcome::Closed:
            // The desktop's own way did not work: the X11 one, where there is one.
            shortcut_.reset();
            answer = grab();
            break;
    }
    if (onAnswer) {
        onAnswer(answer);
    }
}

void DesktopStopKey::pressed() {
    if (onPressed) {
        onPressed();
    }
}

}  // namespace tippomat::qt
