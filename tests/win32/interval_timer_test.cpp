// The waitable interval timer on a real message loop, through the checks
// every desktop's timer must pass (tests/support/interval_timer_checks.h).
// Prints one line per check and exits with 1 when any failed.
//
//   wine build/windows/tests/win32/interval_timer_test.exe

#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/interval_timer_checks.h"
#include "windows/waitable_interval_timer.h"

namespace {

using namespace tippomat::timer_checks;

constexpr UINT kTick = WM_APP + 1;
constexpr wchar_t kClassName[] = L"TippomatIntervalTimerTest";

// Each timer on a message-only window of its own, as the real window has it.
class Win32Timer final : public TimerUnderTest {
public:
    Win32Timer()
        : window_(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)),
          timer_(std::make_unique<tippomat::win32::WaitableIntervalTimer>(window_, kTick)) {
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
            self->timer_->deliverTick([self] {
                if (self->onTick) {
                    self->onTick();
                }
            });
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

private:
    HWND window_;
    std::unique_ptr<tippomat::win32::WaitableIntervalTimer> timer_;
};

double counterMs() { return nowMs(); }

class Win32Platform final : public Platform {
public:
    Win32Platform()
        : window_(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~Win32Platform() override { DestroyWindow(window_); }
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    std::unique_ptr<TimerUnderTest> makeTimer() override { return std::make_unique<Win32Timer>(); }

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

    HWND window_;
    UINT_PTR lastId_ = 0;
    std::map<UINT_PTR, std::function<void()>> pending_;
};

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Win32Timer::procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);

    Win32Platform platform;
    int failed = 0;
    for (const Check& check : checks()) {
        const Findings findings = run(check, platform);
        std::printf("%s %s\n", findings.empty() ? "ok  " : "FAIL", check.name);
        for (const std::string& finding : findings) {
            std::printf("     %s\n", finding.c_str());
        }
        std::fflush(stdout);
        failed += findings.empty() ? 0 : 1;
    }
    std::printf("%d of %zu checks failed\n", failed, checks().size());
    return failed == 0 ? 0 : 1;
}
