#pragma once

#include <string_view>

#include "app/form1.h"
#include "app/keys_question_watch.h"
#include "app/stop_key_rule.h"
#include "runtime/button.h"
#include "runtime/interval_timer.h"
#include "runtime/key_injector.h"
#include "runtime/label.h"
#include "runtime/random_source.h"
#include "runtime/stop_key.h"
#include "runtime/text_box.h"
#include "runtime/time_of_day_random.h"
#include "runtime/user_messages.h"

namespace tippomat {

// What a desktop supplies for the window: its controls, its two timers, the
// stop key, the keystroke path and the message box. The desktop keeps each
// of them alive as long as the assembly.
struct DesktopParts {
    TextBox& Text1;
    TextBox& Text2;
    Label& Label1;
    Button& Command2;
    IntervalTimer& Timer1;        // its ticks go to Timer1_Timer through the wiring table
    IntervalTimer& releaseTimer;  // its ticks go to releaseTimer_Timer
    StopKey& stopKey;             // F6
    KeyInjector& keys;
    UserMessages& messages;
    char16_t decimalSeparator;  // the user's locale's
};

// Form1 put together from a desktop's parts, the same on every desktop: the
// stop-key rule around Timer1 and the keystroke path's question, the random
// source of the waits, the desktop's answer to that question, and the stop
// with a message when the path goes away. A front end builds its native parts, builds this, and
// forwards its events to form() (through the wiring table), to
// keysLost() and to closing().
class Form1Assembly {
public:
    // The waits drawn from the time of day's random source.
    explicit Form1Assembly(const DesktopParts& parts);
    // The waits drawn from `random` (a test's chosen values).
    Form1Assembly(const DesktopParts& parts, RandomSource& random);
    ~Form1Assembly();
    Form1Assembly(const Form1Assembly&) = delete;
    Form1Assembly& operator=(const Form1Assembly&) = delete;

    [[nodiscard]] Form1& form() { return form_; }

    // The keystroke path went away between keys: a running cycle stops and
    // the user is told why; a stopped one has nothing to say.
    void keysLost(std::u16string_view why);
    // The window is going: a question of the desktop is withdrawn, a key that
    // is down goes up, nothing more is typed, and F6 goes back to the desktop.
    void closing();
    // The desktop's session is ending: the cycle stops without a word (see
    // Form1::sessionEnding), and F6 goes back to the desktop.
    void sessionEnding();
    // The program is about to be suspended (Ctrl+Z in a terminal): a running
    // cycle or a question of the desktop stops as with "Stopp" (the key up,
    // F6 back to the desktop), and what went out to the desktop has left the
    // program before it stops. A stopped cycle stays as it is; the user
    // starts it again.
    void suspending();

private:
    const DesktopParts parts_;
    TimeOfDayRandom timeOfDay_;
    StopKeyRule stopKeyRule_;      // Timer1 as Form1 sees it
    KeysQuestionWatch keysWatch_;  // the keystroke path as Form1 sees it
    Form1 form_;
};

}  // namespace tippomat
