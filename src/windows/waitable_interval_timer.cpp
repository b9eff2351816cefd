#include "windows/waitable_interval_timer.h"

#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tippomat::win32 {
namespace {

// The performance counter as a duration.
TickDeadlines::Time counterNow() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::int64_t c = counter.QuadPart;
    constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
    return TickDeadlines::Time(c / frequency * kNanosPerSecond +
                               c % frequency * kNanosPerSecond / frequency);
}

}  // namespace

WaitableIntervalTimer::WaitableIntervalTimer(HWND window, UINT tickMessage,
                                             TickDeadlines::Time spinMargin)
    : window_(window), tickMessage_(tickMessage), deadlines_(counterNow, spinMargin) {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    highResolution_ = timer_ != nullptr;
    if (!highResolution_) {
        timeBeginPeriod(1);
        timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    }
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    waiter_ = std::thread([this] {
        // It only sleeps and posts: waking it first costs nothing.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        waiterLoop();
    });
}

WaitableIntervalTimer::~WaitableIntervalTimer() {
    {
        const std::lock_guard lock(mutex_);
        schedule_.quit = true;
    }
    SetEvent(wake_);
    waiter_.join();
    CloseHandle(wake_);
    CloseHandle(timer_);
    if (!highResolution_) {
        timeEndPeriod(1);
    }
}

void WaitableIntervalTimer::setPeriod(std::int32_t milliseconds) {
    const std::optional<TickDeadlines::Time> wakeBefore = deadlines_.wakeAt();
    deadlines_.setPeriod(milliseconds);
    publishChange(wakeBefore);
}

void WaitableIntervalTimer::setEnabled(bool enabled) {
    const std::optional<TickDeadlines::Time> wakeBefore = deadlines_.wakeAt();
    deadlines_.setEnabled(enabled);
    publishChange(wakeBefore);
}

// A setting that changes nothing (a disabled timer disabled again, as each
// press does with the release timer) wakes no thread: under Wine waking one
// is a request to the Wine server. Nor does one made inside the tick: the
// tick's end tells the waiter.
void WaitableIntervalTimer::publishChange(std::optional<TickDeadlines::Time> wakeBefore) {
    if (!deadlines_.inTick() && deadlines_.wakeAt() != wakeBefore) {
        publish();
    }
}

void WaitableIntervalTimer::publish() {
    {
        const std::lock_guard lock(mutex_);
        ++schedule_.generation;
        schedule_.wakeAt = deadlines_.wakeAt();
    }
    SetEvent(wake_);
}

void WaitableIntervalTimer::spinToDue() const {
    if (const std::optional<TickDeadlines::Time> due = deadlines_.due()) {
        TickDeadlines::spinUntil(*due, counterNow);
    }
}

void WaitableIntervalTimer::waiterLoop() {
    std::uint64_t posted = 0;  // the generation a tick was posted for
    for (;;) {
        Schedule seen;
        {
            const std::lock_guard lock(mutex_);
            seen = schedule_;
        }
        if (seen.quit) {
            return;
        }
        if (!seen.wakeAt || seen.generation == posted) {
            CancelWaitableTimer(timer_);
            WaitForSingleObject(wake_, INFINITE);
            continue;
        }
        const TickDeadlines::Time left = *seen.wakeAt - counterNow();
        if (left.count() > 0) {
            // A signal left from an earlier setting would end the wait at
            // once (Wine keeps it through SetWaitableTimer): take it first.
            WaitForSingleObject(timer_, 0);
            LARGE_INTEGER relative;  // in 100 ns units, negative: relative
            relative.QuadPart = -((left.count() + 99) / 100);
            SetWaitableTimer(timer_, &relative, 0, nullptr, nullptr, FALSE);
            const HANDLE handles[] = {wake_, timer_};
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                CancelWaitableTimer(timer_);
            }
            continue;  // the schedule changed, or the wake-up time came
        }
        const std::lock_guard lock(mutex_);
        if (schedule_.generation == seen.generation) {
            PostMessageW(window_, tickMessage_, 0, 0);
            posted = seen.generation;
        }
    }
}

}  // namespace tippomat::win32
