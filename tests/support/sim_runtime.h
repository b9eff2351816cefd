#pragma once

// A simulated desktop for Form1: a virtual clock, a timer with the ticking
// rules of the real ones, text boxes that run their change handler nested,
// and an injector that records when each key went out.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/form1.h"
#include "app/form1_assembly.h"
#include "app/form1_wiring.h"
#include "runtime/button.h"
#include "runtime/interval_timer.h"
#include "runtime/key_injector.h"
#include "runtime/label.h"
#include "runtime/random_source.h"
#include "runtime/stop_key.h"
#include "runtime/text_box.h"
#include "runtime/tick_deadlines.h"
#include "runtime/user_messages.h"
#include "window/window_description.h"

namespace tippomat::sim {

class SimTextBox final : public TextBox {
public:
    explicit SimTextBox(std::u16string_view initial) : text_(initial) {}
    std::u16string text() const override { return text_; }
    void setText(std::u16string_view text) override {
        text_ = text;
        ++depth_;
        deepest = std::max(deepest, depth_);
        if (onChange) onChange();
        --depth_;
    }
    std::function<void()> onChange;
    int deepest = 0;

private:
    std::u16string text_;
    int depth_ = 0;
};

class SimLabel final : public Label {
public:
    explicit SimLabel(std::u16string_view initial) : caption_(initial) {}
    std::u16string caption() const override { return caption_; }
    void setCaption(std::u16string_view caption) override { caption_ = caption; }

private:
    std::u16string caption_;
};

class SimButton final : public Button {
public:
    SimButton(std::u16string_view caption, bool enabled) : caption_(caption), enabled_(enabled) {}
    std::u16string caption() const override { return caption_; }
    void setCaption(std::u16string_view caption) override { caption_ = caption; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    std::u16string toolTip() const override { return toolTip_; }
    void setToolTip(std::u16string_view text) override { toolTip_ = text; }

private:
    std::u16string caption_;
    bool enabled_;
    std::u16string toolTip_;
};

// A key the desktop hands out while no other program holds it, at once or,
// where it asks the user first (asks = true), when the test answers for the
// user. A press goes to this program while the key is held, else to the
// focused window.
class SimStopKey final : public StopKey {
public:
    Answer take() override {
        ++takes;
        if (asks) {
            question = true;
            return Answer::asking();
        }
        return grant();
    }
    void giveBack() override {
        if (held) ++givenBack;
        if (question) ++withdrawn;
        held = false;
        question = false;
    }
    void press() {
        if (held && onPressed) {
            onPressed();
        } else {
            ++reachedOthers;
        }
    }
    // The user answers the desktop's question: the answer reaches the window
    // only while the question is open.
    void answer(bool allowed) {
        if (!question) return;
        question = false;
        const Answer a = allowed ? grant() : Answer::notHeld(Lack::Refused);
        if (onAnswer) onAnswer(a);
    }
    // The desktop takes the held key back.
    void lose() {
        if (!held) return;
        held = false;
        if (onAnswer) onAnswer(Answer::notHeld(Lack::Lost));
    }
    bool heldElsewhere = false;   // another program took it first
    bool x11WindowsOnly = false;  // a Wayland session: seen from X11 windows only
    bool asks = false;            // the desktop asks the user at every take()
    std::u16string trigger;       // the key the desktop names; empty: F6
    bool held = false;
    bool question = false;  // a question is open
    int takes = 0;
    int givenBack = 0;
    int withdrawn = 0;
    int reachedOthers = 0;

private:
    Answer grant() {
        held = !heldElsewhere;
        if (!held) return Answer::notHeld(Lack::TakenElsewhere);
        return Answer::held(x11WindowsOnly ? Reach::X11Windows : Reach::EveryWindow, trigger);
    }
};

// The interval timer on a virtual clock in whole milliseconds, keeping the
// deadline rule of the real ones.
class SimTimer final : public IntervalTimer {
public:
    explicit SimTimer(const std::int64_t& now)
        : deadlines_([&now] { return std::chrono::milliseconds(now); }) {}
    std::int32_t period() const override { return deadlines_.period(); }
    void setPeriod(std::int32_t ms) override { deadlines_.setPeriod(ms); }
    bool enabled() const override { return deadlines_.enabled(); }
    void setEnabled(bool enabled) override { deadlines_.setEnabled(enabled); }
    // When the next tick is due, if one is.
    std::optional<std::int64_t> due() const {
        const auto due = deadlines_.due();
        if (!due) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*due).count();
    }
    // Delivers the tick due by now, if there is one.
    template <typename OnTick>
    bool deliverDue(OnTick&& onTick) {
        return deadlines_.deliverDue(std::forward<OnTick>(onTick));
    }

private:
    TickDeadlines deadlines_;
};

struct SentKey {
    std::int64_t at;
    std::u16string text;
    bool operator==(const SentKey&) const = default;
};

// Records each press and release with its time. A desktop that asks the
// user first (asks = true) leaves open() asking until the test answers.
class RecordingInjector final : public KeyInjector {
public:
    explicit RecordingInjector(const std::int64_t& now) : now_(now) {}
    Opening open() override {
        ++opened;
        if (!openProblem.empty()) return Opening::failed(openProblem);
        if (asks && !allowed) {
            question = true;
            return Opening::asking();
        }
        return Opening::ready();
    }
    void withdraw() override {
        if (question) ++withdrawn;
        question = false;
    }
    std::u16string press(std::u16string_view text) override {
        if (!typeProblem.empty()) {
            return typeProblem;
        }
        ++down;
        sent.push_back({now_, std::u16string(text)});
        return {};
    }
    std::u16string release() override {
        if (down > 0) {
            --down;
            released.push_back(now_);
        }
        return releaseProblem;
    }
    std::int32_t repeatDelayMs() override { return repeatDelay; }
    void flush() override { flushed.push_back(released.size()); }
    // The user answers the desktop's question: the answer reaches the
    // window only while the question is open.
    void answer(std::u16string problem = {}) {
        if (!question) return;
        question = false;
        allowed = problem.empty();
        if (onAnswer) onAnswer(std::move(problem));
    }
    std::vector<SentKey> sent;           // presses
    std::vector<std::int64_t> released;  // releases
    std::vector<std::size_t> flushed;    // each flush: how many releases had gone out
    int down = 0;                        // keys down now
    int opened = 0;
    int withdrawn = 0;
    bool asks = false;      // the desktop asks the user at the first open()
    bool allowed = false;   // and the user allowed it
    bool question = false;  // a question is open
    // What open(), press() and release() answer; empty: the path works.
    std::u16string openProblem;
    std::u16string typeProblem;
    std::u16string releaseProblem;
    std::int32_t repeatDelay = 0;  // the desktop's auto-repeat delay; 0: none said

private:
    const std::int64_t& now_;
};

class RecordingMessages final : public UserMessages {
public:
    void tell(std::u16string_view text) override { told.emplace_back(text); }
    std::vector<std::u16string> told;
};

// Hands out the values a test chooses; 0.5 once they run out.
class ScriptedRandom final : public RandomSource {
public:
    void reseed() override { ++reseeds; }
    float next() override {
        if (values.empty()) return 0.5F;
        const float v = values.front();
        values.pop_front();
        return v;
    }
    std::deque<float> values;
    int reseeds = 0;
};

// The whole window on a virtual clock, driven as a user would drive it.
class SimWindow {
public:
    explicit SimWindow(char16_t separator = u'.')
        : assembly(DesktopParts{text1, text2, label1, command2, timer1, releaseTimer, stopKey, keys,
                                messages, separator},
                   random) {
        text1.onChange = [this] { deliver(form, ControlId::Text1, Notification::Change); };
        text2.onChange = [this] { deliver(form, ControlId::Text2, Notification::Change); };
    }

    void clickCommand1() { deliver(form, ControlId::Command1, Notification::Click); }
    // A disabled button delivers no click.
    void clickCommand2() {
        if (command2.enabled()) deliver(form, ControlId::Command2, Notification::Click);
    }
    // A typed character: the key preview first, then the focused field (if
    // any) gets it at the caret, which stands at `caret` or the end.
    void typeChar(char16_t c, SimTextBox* focused = nullptr,
                  std::optional<std::size_t> caret = {}) {
        auto code = static_cast<std::int16_t>(c);
        form.Form_KeyPress(code);
        if (focused != nullptr) {
            std::u16string t = focused->text();
            t.insert(caret.value_or(t.size()), 1, static_cast<char16_t>(code));
            focused->setText(t);
        }
    }
    // F6 pressed, whichever window has the focus.
    void pressF6() { stopKey.press(); }
    // The keystroke path went away between keys.
    void loseKeys(std::u16string_view why) { assembly.keysLost(why); }
    // The window's close button.
    void close() { assembly.closing(); }
    // Ctrl+Z in the terminal: the program is about to be suspended.
    void suspend() { assembly.suspending(); }
    void chooseKey(char16_t c) {
        clickCommand1();
        typeChar(c);
    }
    // Runs the clock forward, delivering every tick of both timers that
    // falls due, in time order.
    void advance(std::int64_t ms) {
        const std::int64_t until = now + ms;
        for (;;) {
            const auto t1 = timer1.due();
            const auto t2 = releaseTimer.due();
            const bool release = t2 && *t2 <= until && (!t1 || *t2 <= *t1);
            if (release) {
                now = *t2;
                releaseTimer.deliverDue([this] { form.releaseTimer_Timer(); });
            } else if (t1 && *t1 <= until) {
                now = *t1;
                timer1.deliverDue([this] { deliver(form, ControlId::Timer1, Notification::Tick); });
            } else {
                break;
            }
        }
        now = until;
    }

    std::int64_t now = 0;
    // The controls as the window description starts them.
    SimTextBox text1{controlDescription(ControlId::Text1).text};
    SimTextBox text2{controlDescription(ControlId::Text2).text};
    SimLabel label1{controlDescription(ControlId::Label1).text};
    SimButton command2{controlDescription(ControlId::Command2).text,
                       controlDescription(ControlId::Command2).enabled};
    SimTimer timer1{now};
    SimTimer releaseTimer{now};
    SimStopKey stopKey;
    RecordingInjector keys{now};
    RecordingMessages messages;
    ScriptedRandom random;
    Form1Assembly assembly;
    Form1& form = assembly.form();
};

}  // namespace tippomat::sim
