#include "app/stop_key_rule.h"

#include <utility>

#include "window/texts.h"

namespace tippomat {

StopKeyRule::StopKeyRule(IntervalTimer& timer, Button& command2, StopKey& key,
                         std::function<void()> clickCommand2)
    : timer_(timer), command2_(command2), key_(key), clickCommand2_(std::move(clickCommand2)) {
    key_.onPressed = [this] { pressed(); };
}

StopKeyRule::~StopKeyRule() {
    if (held_) {
        key_.giveBack();
    }
    key_.onPressed = nullptr;
}

void StopKeyRule::setEnabled(bool enabled) {
    timer_.setEnabled(enabled);
    follow();
}

void StopKeyRule::follow() {
    const bool running = timer_.enabled();
    if (running && !held_) {
        // Taken once per start; when another program holds the key the
        // cycle runs without it and the tooltip promises nothing.
        held_ = key_.take();
        if (held_) {
            command2_.setToolTip(key_.everyWindow() ? texts::kStopKeyToolTip
                                                    : texts::kStopKeyToolTipX11Only);
        }
    } else if (!running && held_) {
        key_.giveBack();
        held_ = false;
        command2_.setToolTip(u"");
    }
}

void StopKeyRule::pressed() {
    if (clickCommand2_ && held_ && timer_.enabled()) {
        clickCommand2_();
    }
}

}  // namespace tippomat
