/*
 * Stands between Form1 and the window's timer: Form1's enabled flag and the keystroke path's
 * question decide whether the stop key is wanted, followKey takes or gives it back, and the real
 * timer ticks only while the cycle runs and the key is not in question. The key's answers reach
 * answered() and its presses reach pressed(), which replays a Command2 click.
 */
#include "app/stop_key_rule.h"

#include <string>
#include <utility>

#include "window/texts.h"

namespace tippomat {
namespace {

// Held with X11-only reach has its own text, else Held names the desktop's trigger; for NotHeld
// the lack picks the text, with Lost ending at the final return.
std::u16string toolTipFor(const StopKey::Answer& answer) {
    using State = StopKey::Answer::State;
    switch (answer.state) {
        case State::Held:
            if (answer.reach == StopKey::Reach::X11Windows) {
                return std::u16string(texts::kStopKeyToolTipX11Only);
            }
            return texts::stopKeyToolTip(answer.trigger);
        case State::Asking:
            return std::u16string(texts::kStopKeyToolTipAsking);
        case State::NotHeld:
            break;
    }
    switch (answer.lack) {
        case StopKey::Lack::TakenElsewhere:
            return std::u16string(texts::kStopKeyTakenElsewhere);
        case StopKey::Lack::Refused:
            return std::u16string(texts::kStopKeyRefused);
        case StopKey::Lack::NotOffered:
            return std::u16string(texts::kStopKeyNotOffered);
        case StopKey::Lack::Lost:
            break;
    }
    return std::u16string(texts::kStopKeyLost);
}

}  // namespace

StopKeyRule::StopKeyRule(IntervalTimer& timer, Button& command2, StopKey& key,
                         std::function<void()> clickCommand2)
    : timer_(timer), command2_(command2), key_(key), clickCommand2_(std::move(clickCommand2)) {
    key_.onPressed = [this] { pressed(); };
    key_.onAnswer = [this](const StopKey::Answer& answer) { answered(answer); };
}

StopKeyRule::~StopKeyRule() {
    // The key is given back only when it was taken, and the callbacks are cleared, so the key
    // cannot call into a destroyed rule.
    if (state_ != State::Free) {
        key_.giveBack();
    }
    key_.onPressed = nullptr;
    key_.onAnswer = nullptr;
}

void StopKeyRule::setEnabled(bool enabled) {
    // Stored before following, so that wanted() and ticking() already see the new flag.
    enabled_ = enabled;
    followKey();
    timer_.setEnabled(ticking());
}

void StopKeyRule::questionOpened() {
    questionOpen_ = true;
    follow();
}

void StopKeyRule::questionWithdrawn() {
    questionOpen_ = false;
    follow();
}

void StopKeyRule::follow() {
    followKey();
    syncTimer();
}

void StopKeyRule::followKey() {
    if (wanted() && state_ == State::Free) {
        // Taken once per start; when the desktop does not hand it out the
        // cycle runs without it, and the tooltip says so.
        adopt(key_.take());
    } else if (!wanted() && state_ != State::Free) {
        state_ = State::Free;
        key_.giveBack();
        command2_.setToolTip(u"");
    }
}

void StopKeyRule::adopt(const StopKey::Answer& answer) {
    switch (answer.state) {
        case StopKey::Answer::State::Held:
            state_ = State::Held;
            break;
        case StopKey::Answer::State::Asking:
            state_ = State::Asking;
            break;
        case StopKey::Answer::State::NotHeld:
            state_ = State::NotHeld;
            break;
    }
    command2_.setToolTip(toolTipFor(answer));
}

void StopKeyRule::answered(const StopKey::Answer& answer) {
    // Example: state Held, answer NotHeld(Lost): lost is true, the tooltip turns to the lost text,
    // and the timer keeps ticking, since only Asking stops ticking().
    const bool lost = state_ == State::Held && answer.state == StopKey::Answer::State::NotHeld;
    if (state_ != State::Asking && !lost) {
        return;  // withdrawn, or nothing was asked: it no longer counts
    }
    adopt(answer);
    // The wait drawn at Start counts from now.
    syncTimer();
}

void StopKeyRule::syncTimer() {
    if (timer_.enabled() != ticking()) {
        timer_.setEnabled(ticking());
    }
}

void StopKeyRule::pressed() {
    // A repeat arriving after the first press stopped the cycle finds wanted() false and does
    // nothing.
    if (clickCommand2_ && state_ == State::Held && wanted()) {
        clickCommand2_();
    }
}

}  // namespace tippomat
