#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/button.h"
#include "runtime/interval_timer.h"
#include "runtime/stop_key.h"

namespace tippomat {

class Form1;

// What Command2's tooltip says while the stop key is held: from every
// window, or, on a Wayland session, from the windows of X11 programs (this
// one's own among them).
inline constexpr std::u16string_view kStopKeyToolTip = u"Stopp – auch mit F6 aus jedem Fenster";
inline constexpr std::u16string_view kStopKeyToolTipX11Only =
    u"Stopp – auch mit F6, solange ein X11-Fenster den Fokus hat (auch dieses)";

// Timer1 as Form1 sees it: the window's timer, with the stop key following
// its enabled flag. The cycle runs exactly while Timer1 is enabled, so the
// key is taken when the flag goes on and given back when it goes off, and
// every way of starting and stopping is covered wherever it comes from: a
// click, the key itself, a bound that cannot be used, a keystroke path that
// fails or goes away. Command2's tooltip names the key only while it is held.
//
// A press of the key while the cycle runs has the effect of a click on
// Command2, through the wiring table like the click itself; a press that
// arrives once the cycle has stopped (a key held down, repeating) does
// nothing.
class StopKeyRule final : public IntervalTimer {
public:
    StopKeyRule(IntervalTimer& timer, Button& command2, StopKey& key);
    // The window is going: the key goes back to the desktop.
    ~StopKeyRule() override;
    StopKeyRule(const StopKeyRule&) = delete;
    StopKeyRule& operator=(const StopKeyRule&) = delete;

    // The form whose Command2 the key clicks.
    void stopWith(Form1& form) { form_ = &form; }

    [[nodiscard]] std::int32_t period() const override { return timer_.period(); }
    void setPeriod(std::int32_t milliseconds) override { timer_.setPeriod(milliseconds); }
    [[nodiscard]] bool enabled() const override { return timer_.enabled(); }
    void setEnabled(bool enabled) override;

    // The key is taken from the desktop.
    [[nodiscard]] bool held() const { return held_; }

private:
    void follow();
    void pressed();

    IntervalTimer& timer_;
    Button& command2_;
    StopKey& key_;
    Form1* form_ = nullptr;
    bool held_ = false;
};

}  // namespace tippomat
