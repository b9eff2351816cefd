#pragma once

#include <map>
#include <memory>

#include <QWidget>

#include "app/form1.h"
#include "app/stop_key_rule.h"
#include "runtime/time_of_day_random.h"
#include "window/window_description.h"

class QScreen;

namespace tippomat::qt {

class LineEditTextBox;
class QtLabel;
class QtButton;
class MessageBoxMessages;
class TimerfdIntervalTimer;
class TerminationSignals;

// The program's window: every control built from the window description,
// each notification forwarded to Form1 through its wiring table, and the key
// preview that shows each typed character to Form1 before the focused control.
class Form1Window final : public QWidget {
public:
    Form1Window();
    ~Form1Window() override;
    Form1Window(const Form1Window&) = delete;
    Form1Window& operator=(const Form1Window&) = delete;

    // Shows the window centred on its screen, the focus on the control that
    // the description gives it first.
    void showCentred();

    // The widget built for a visible control (nullptr for the timer).
    [[nodiscard]] QWidget* control(ControlId id) const;
    [[nodiscard]] Form1& form() { return *form1_; }

    // The families tried, in order, for the text font of labels and fields.
    [[nodiscard]] static QStringList textFontFamilies();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build(const WindowDescription& description);
    void preview(const QString& typed);

    std::map<ControlId, QWidget*> widgets_;
    std::unique_ptr<LineEditTextBox> text1_;
    std::unique_ptr<LineEditTextBox> text2_;
    std::unique_ptr<QtLabel> label1_;
    std::unique_ptr<QtButton> command2_;
    std::unique_ptr<TimerfdIntervalTimer> timer1_;
    std::unique_ptr<TimerfdIntervalTimer> releaseTimer_;
    std::unique_ptr<StopKey> stopKey_;
    std::unique_ptr<StopKeyRule> runTimer_;  // Timer1 as Form1 sees it
    std::unique_ptr<KeyInjector> keys_;
    std::unique_ptr<MessageBoxMessages> messages_;
    TimeOfDayRandom random_;
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<TerminationSignals> signals_;
};

}  // namespace tippomat::qt
