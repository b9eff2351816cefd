#pragma once

#include <array>
#include <cstdint>

#include "app/form1.h"
#include "window/window_description.h"

namespace tippomat {

// Which handler of Form1 each notification of a control goes to. Front ends
// forward every click, text change and tick through deliver(); a notification
// without a row (a label's, say) has no handler and is dropped. Typed
// characters go straight to Form1::Form_KeyPress through the key preview.

enum class Notification { Click, Change, Tick };

struct Wire {
    ControlId source;
    Notification notification;
    void (Form1::*handler)();
};

inline constexpr std::array<Wire, 5> kForm1Wiring{{
    {ControlId::Command1, Notification::Click, &Form1::Command1_Click},
    {ControlId::Command2, Notification::Click, &Form1::Command2_Click},
    {ControlId::Text1, Notification::Change, &Form1::Text1_Change},
    {ControlId::Text2, Notification::Change, &Form1::Text2_Change},
    {ControlId::Timer1, Notification::Tick, &Form1::Timer1_Timer},
}};

// Runs the handler wired to this notification, if there is one.
inline void deliver(Form1& form, ControlId source, Notification notification) {
    for (const Wire& wire : kForm1Wiring) {
        if (wire.source == source && wire.notification == notification) {
            (form.*wire.handler)();
            return;
        }
    }
}

}  // namespace tippomat
