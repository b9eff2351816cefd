// The waitable interval timer on a real message loop, through the checks
// every desktop's timer must pass (tests/support/interval_timer_checks.h).
// Prints one line per check and exits with 1 when any failed.
//
//   wine build/windows/tests/win32/interval_timer_test.exe

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/interval_timer_checks.h"
#include "windows/waitable_interval_timer.h"

namespace {

using namespace tippomat::timer_checks;

constexpr UINT kTick = WM_APP + 1;
constexpr wchar_t kClassName[] = L"TippomatIntervalTimerTest";

using Time = tippomat::TickDeadlines::Time;

// Each timer on a message-only window of its own, with the spin margin asked
// for; beforeTick runs when the wake-up time of a tick has come, before the
// spin to the due time (the real window looks at the target window there).
class Win32Timer final : public TimerUnderTest {
public:
    explicit Win32Timer(Time margin)
        : window_(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)),
          timer_(std::make_unique<tippomat::win32::WaitableIntervalTimer>(window_, kTick, margin)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Win32Timer() override {
        timer_.reset();
        DestroyWindow(window_);
    }
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    tippomat::IntervalTimer& timer() override { return *timer_; }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<Win32Timer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == kTick && self != nullptr) {
            self->timer_->deliverTick(
                [self] {
                    if (self->beforeTick) {
                        self->beforeTick();
                    }
                },
                [self] {
                    if (self->onTick) {
                        self->onTick();
                    }
                });
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::function<void()> beforeTick;

private:
    HWND window_;
    std::unique_ptr<tippomat::win32::WaitableIntervalTimer> timer_;
};

double counterMs() { return nowMs(); }

class Win32Platform final : public Platform {
public:
    explicit Win32Platform(Time margin)
        : margin_(margin),
          window_(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~Win32Platform() override { DestroyWindow(window_); }
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    std::unique_ptr<TimerUnderTest> makeTimer() override {
        return std::make_unique<Win32Timer>(margin_);
    }

    // A message loop of its own until the time is up, nested when called
    // from inside a message.
    void runFor(int ms) override {
        const double until = counterMs() + ms;
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_TIMER && message.hwnd == window_) {
                    fire(message.wParam);
                    continue;
                }
                DispatchMessageW(&message);
            }
            const double left = until - counterMs();
            if (left <= 0) {
                return;
            }
            MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left) + 1, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
        }
    }

    void after(int ms, std::function<void()> f) override {
        const UINT_PTR id = ++lastId_;
        pending_[id] = std::move(f);
        SetTimer(window_, id, static_cast<UINT>(ms), nullptr);
    }

private:
    void fire(WPARAM id) {
        KillTimer(window_, id);
        const auto found = pending_.find(id);
        if (found == pending_.end()) {
            return;
        }
        const std::function<void()> f = std::move(found->second);
        pending_.erase(found);
        f();
    }

    Time margin_;
    HWND window_;
    UINT_PTR lastId_ = 0;
    std::map<UINT_PTR, std::function<void()>> pending_;
};

// With the margin of the window's key timer, the window gets ready for each
// tick before it is due and the handler runs at the due time: the wake-up
// and the way of the tick to the window lie before it.
Findings readyBeforeTheDueTime(Time margin) {
    Win32Timer timer(margin);
    constexpr int kPeriod = 20;
    constexpr int kTicks = 30;
    std::vector<double> ready;
    std::vector<double> ticks;
    timer.beforeTick = [&ready] { ready.push_back(nowMs()); };
    timer.onTick = [&ticks] { ticks.push_back(nowMs()); };
    timer.timer().setPeriod(kPeriod);
    const double start = nowMs();
    timer.timer().setEnabled(true);
    MSG message;
    while (static_cast<int>(ticks.size()) < kTicks && nowMs() - start < kTicks * kPeriod * 3) {
        MsgWaitForMultipleObjectsEx(0, nullptr, kPeriod, QS_ALLINPUT, 0);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    timer.timer().setEnabled(false);
    Findings findings;
    if (static_cast<int>(ticks.size()) < kTicks || ready.size() != ticks.size()) {
        findings.push_back(std::to_string(ticks.size()) + " ticks and " +
                           std::to_string(ready.size()) + " times ready in " +
                           std::to_string(kTicks * kPeriod * 3) + " ms");
        return findings;
    }
    std::vector<double> ahead;  // how long before the due time it was ready
    std::vector<double> late;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double due = start + kPeriod * static_cast<double>(k + 1);
        ahead.push_back(due - ready[k]);
        late.push_back(ticks[k] - due);
    }
    const double aheadMedian = detail::median(ahead);
    const double lateMedian = detail::median(late);
    const double margin_ms = std::chrono::duration<double, std::milli>(margin).count();
    if (aheadMedian <= 0 || aheadMedian > margin_ms + 0.2) {
        findings.push_back(
            detail::format("ready %.3f ms before the due time in the median, "
                           "the margin is %.3f ms",
                           aheadMedian, margin_ms));
    }
    if (lateMedian < -0.1 || lateMedian > 0.5) {
        findings.push_back(detail::format("ticks %.3f ms late in the median", lateMedian));
    }
    return findings;
}

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Win32Timer::procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);

    // Each check with the timer's usual margin, with the margin of the
    // window's key timer, and without one (the release timer's).
    const std::pair<const char*, Time> margins[] = {
        {"", tippomat::TickDeadlines::kSpinMargin},
        {" (3 ms margin)", std::chrono::milliseconds(3)},
        {" (no margin)", Time{}},
    };
    int failed = 0;
    int run = 0;
    const auto report = [&](const std::string& name, const Findings& findings) {
        ++run;
        std::printf("%s %s\n", findings.empty() ? "ok  " : "FAIL", name.c_str());
        for (const std::string& finding : findings) {
            std::printf("     %s\n", finding.c_str());
        }
        std::fflush(stdout);
        failed += findings.empty() ? 0 : 1;
    };
    for (const auto& [suffix, margin] : margins) {
        Win32Platform platform(margin);
        for (const Check& check : checks()) {
            report(std::string(check.name) + suffix, tippomat::timer_checks::run(check, platform));
        }
    }
    // Once more when it fails, as the shared checks are.
    Findings ready = readyBeforeTheDueTime(std::chrono::milliseconds(3));
    if (!ready.empty()) {
        ready = readyBeforeTheDueTime(std::chrono::milliseconds(3));
    }
    report("ReadyBeforeTheDueTimeTickAtIt (3 ms margin)", ready);
    std::printf("%d of %d checks failed\n", failed, run);
    return failed == 0 ? 0 : 1;
}
