// Benchmark: how exactly the window's interval timer ticks, on the window's
// thread, against SetTimer in the same run. No keys, no other process: this
// is the timer alone, as the handlers see it.
//
// For each period, the timer is enabled once and left to tick (rhythm), then
// enabled again with the period set anew inside every tick (as the send cycle
// does when it arms the next wait), then SetTimer ticks with the same period.
// The lateness of tick k is the moment it is handled minus start + k periods.
// Prints the median, 99th percentile and largest lateness in ms, and the drift
// (the last tick's lateness).
//
// Usage: tick_timing.exe (cmake --preset windows-bench), under Wine on Xvfb, for example
//   tests/support/desktop-session start /tmp/w.env --wine
//   tests/support/desktop-session run /tmp/w.env wine build/windows-bench/bench/tick_timing.exe
//   tests/support/desktop-session stop /tmp/w.env

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../../tests/win32/test_window.h"
#include "windows/waitable_interval_timer.h"

namespace {

using tippomat::win32_tests::nowMs;

constexpr UINT kTick = WM_APP + 1;
constexpr UINT_PTR kSetTimerId = 1;

struct Run {
    tippomat::win32::WaitableIntervalTimer* timer = nullptr;
    bool rearm = false;
    bool useSetTimer = false;
    int period = 0;
    int ticks = 0;
    double start = 0;
    std::vector<double> late;
};

Run* current = nullptr;

void ticked(HWND window) {
    Run& run = *current;
    const double at = nowMs();
    run.late.push_back(at - (run.start + static_cast<double>(run.late.size() + 1) * run.period));
    if (static_cast<int>(run.late.size()) == run.ticks) {
        if (run.useSetTimer) {
            KillTimer(window, kSetTimerId);
        } else {
            run.timer->setEnabled(false);
        }
        PostQuitMessage(0);
    } else if (run.rearm) {
        run.timer->setPeriod(run.period);
    }
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTick && current != nullptr && current->timer != nullptr) {
        current->timer->deliverTick([window] { ticked(window); });
        return 0;
    }
    if (message == WM_TIMER && current != nullptr && current->useSetTimer) {
        ticked(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(std::lround(p / 100.0 * static_cast<double>(values.size() - 1)));
    return values[index];
}

void report(const char* source, const Run& run) {
    std::vector<double> magnitude(run.late.size());
    std::transform(run.late.begin(), run.late.end(), magnitude.begin(),
                   [](double v) { return std::fabs(v); });
    std::printf("%6d  %-22s %8.3f %8.3f %8.3f %+9.3f   (n=%zu)\n", run.period, source,
                percentile(magnitude, 50), percentile(magnitude, 99),
                *std::max_element(magnitude.begin(), magnitude.end()), run.late.back(),
                run.late.size());
    std::fflush(stdout);
}

void loop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
}

}  // namespace

int main() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"TippomatTickTiming";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, instance, nullptr);
    tippomat::win32::WaitableIntervalTimer timer(window, kTick);

    std::printf("Lateness of the ticks on the window's thread, in ms (high-resolution timer: %s)\n",
                timer.highResolution() ? "yes" : "no");
    std::printf("%6s  %-22s %8s %8s %8s %9s\n", "period", "source", "median", "p99", "max",
                "drift");
    const int runs[][2] = {{50, 200}, {200, 50}, {1000, 10}};
    for (const auto& [period, ticks] : runs) {
        for (const bool rearm : {false, true}) {
            Run run;
            run.timer = &timer;
            run.rearm = rearm;
            run.period = period;
            run.ticks = ticks;
            current = &run;
            timer.setPeriod(period);
            run.start = nowMs();
            timer.setEnabled(true);
            loop();
            report(rearm ? "timer, set in each tick" : "timer, rhythm", run);
        }
        Run anchor;
        anchor.useSetTimer = true;
        anchor.period = period;
        anchor.ticks = ticks;
        current = &anchor;
        anchor.start = nowMs();
        SetTimer(window, kSetTimerId, static_cast<UINT>(period), nullptr);
        loop();
        report("SetTimer", anchor);
    }
    current = nullptr;
    return 0;
}
