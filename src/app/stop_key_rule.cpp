#include "app/stop_key_rule.h"

#include "app/form1.h"
#include "app/form1_wiring.h"

namespace tippomat {

StopKeyRule::StopKeyRule(IntervalTimer& timer, Button& command2, StopKey& key)
    : timer_(timer), command2_(command2), key_(key) {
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
            command2_.setToolTip(key_.everyWindow() ? kStopKeyToolTip : kStopKeyToolTipX11Only);
        }
    } else if (!running && held_) {
        key_.giveBack();
        held_ = false;
        command2_.setToolTip(u"");
    }
}

void StopKeyRule::pressed() {
    if (form_ != nullptr && held_ && timer_.enabled()) {
        deliver(*form_, ControlId::Command2, Notification::Click);
    }
}

}  // namespace tippomat
