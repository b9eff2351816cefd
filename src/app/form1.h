#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/button.h"
#include "runtime/interval_timer.h"
#include "runtime/key_injector.h"
#include "runtime/label.h"
#include "runtime/random_source.h"
#include "runtime/text_box.h"
#include "runtime/user_messages.h"

namespace tippomat {

// What Form1 works on: its controls and the desktop's services, each built
// by a front end. The window keeps them alive as long as Form1.
struct Form1Parts {
    TextBox& Text1;
    TextBox& Text2;
    Label& Label1;
    Button& Command2;
    IntervalTimer& Timer1;
    IntervalTimer& releaseTimer;  // ends the hold of a typed key
    KeyInjector& keys;
    UserMessages& messages;
    RandomSource& random;
    char16_t decimalSeparator;  // the user's locale's
};

// The main window's logic: its state and the handlers of its events.
// Everything runs on the window's thread, one event at a time.
class Form1 {
public:
    explicit Form1(Form1Parts parts);

    // Arms the key capture.
    void Command1_Click();
    // Puts the bounds in order, then starts or stops the send cycle.
    void Command2_Click();
    // Sees every typed character before the focused control; never changes it.
    void Form_KeyPress(std::int16_t& KeyAscii);
    // Trim the bound fields to their longest numeric leading part.
    void Text1_Change();
    void Text2_Change();
    // Counts a stretch off a long wait, or presses the key, arms the next
    // wait and the key's release.
    void Timer1_Timer();
    // The key's hold is over: it goes up.
    void releaseTimer_Timer();
    // The desktop answered the question the keystroke path asked at Start:
    // empty when the keys may go (the cycle starts, the first wait counting
    // from now), else why not (the cycle stops and the user is told).
    void keysAnswered(std::u16string_view problem);
    // The window is going: a question still open is withdrawn, a key that
    // is down goes up, and nothing more is typed.
    void windowClosing();
    // The desktop's session is ending (log-off, shut-down): the cycle stops
    // as "Stopp" stops it (caption "Start", a question still open withdrawn,
    // a key that is down up at once), and nothing is said, whatever happens:
    // a message box would only hold the end up.
    void sessionEnding();

    // True when the code cannot be chosen as the key to send.
    [[nodiscard]] bool Falschetaste(const std::int16_t& Taste) const;
    // Draws the next wait and arms Timer1 for it. When a bound cannot be used
    // the cycle stops (caption "Start", Timer1 off), the user is told why,
    // and the result is false.
    bool Neuewartezeit();

    // Stops the cycle (caption "Start", Timer1 off) and tells the user why:
    // a bound that cannot be used, or a keystroke path that cannot type.
    // Front ends call it when their path goes away during a run.
    void stopCycle(std::u16string_view why);

    // The window's state.
    [[nodiscard]] bool neuetasteArmed() const { return neuetaste; }
    [[nodiscard]] const std::u16string& key() const { return drücktaste; }
    [[nodiscard]] std::int32_t remaining() const { return interval; }
    // The desktop is asking the user whether the keys may go.
    [[nodiscard]] bool asking() const { return asking_; }
    // A typed key is down.
    [[nodiscard]] bool keyDown() const { return keyDown_; }

private:
    void trim(TextBox& box) const;
    // Lets a key that is down go up; the path's message when it cannot.
    std::u16string releaseKey();
    // The keys may go: the cycle runs, the wait drawn at Start counting now.
    void run();

    Form1Parts parts_;
    bool neuetaste = false;         // the key capture is armed
    std::u16string drücktaste;      // the one character to type
    std::int32_t interval = 0;      // ms still to wait, from the current period's start
    bool asking_ = false;           // Start waits for the desktop's answer
    bool keyDown_ = false;          // pressed, its release still to come
    std::int32_t repeatDelay_ = 0;  // the desktop's, read when the cycle starts
};

}  // namespace tippomat
