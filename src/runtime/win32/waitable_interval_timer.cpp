#include "runtime/win32/waitable_interval_timer.h"

#include <timeapi.h>

#include <algorithm>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace tippomat::win32 {
namespace {

static_assert(sizeof(LPARAM) >= sizeof(std::int64_t), "the due time travels in LPARAM");

constexpr std::int64_t kHundredNanosecondsPerSecond = 10'000'000;
// How long before a tick the waiter stops sleeping and spins.
constexpr std::int64_t kSpinMicroseconds = 1000;

}  // namespace

WaitableIntervalTimer::WaitableIntervalTimer(HWND window, UINT tickMessage)
    : window_(window), tickMessage_(tickMessage) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart;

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
        schedule_.active = false;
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
    period_ = milliseconds;
    if (enabled_) {
        arm(inTick_ ? tickDue_ : now());
    }
}

void WaitableIntervalTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        arm(now());
    } else {
        Schedule off;
        off.generation = ++generation_;
        publish(off);
    }
}

void WaitableIntervalTimer::arm(std::int64_t base) {
    Schedule next;
    next.generation = ++generation_;
    // A period of 0 or below gives no ticks.
    if (period_ > 0) {
        next.active = true;
        next.period = static_cast<std::int64_t>(period_) * frequency_ / 1000;
        next.due = base + next.period;
        // A tick handled later than the new period: due at once, no earlier.
        next.due = std::max(next.due, now());
    }
    publish(next);
}

void WaitableIntervalTimer::publish(const Schedule& schedule) {
    {
        const std::lock_guard lock(mutex_);
        schedule_ = schedule;
    }
    SetEvent(wake_);
}

std::int64_t WaitableIntervalTimer::now() const {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void WaitableIntervalTimer::waiterLoop() {
    for (;;) {
        Schedule seen;
        {
            const std::lock_guard lock(mutex_);
            seen = schedule_;
        }
        if (seen.quit) {
            return;
        }
        if (!seen.active) {
            CancelWaitableTimer(timer_);
            WaitForSingleObject(wake_, INFINITE);
            continue;
        }
        // Sleep on the waitable timer until shortly before the tick is due,
        // then spin the rest on the counter: the timer wakes up to about half
        // a millisecond late, the spin is exact. The spin is never longer
        // than two of these margins; a timer that woke earlier than that is
        // waited on again.
        const std::int64_t spinAhead = frequency_ * kSpinMicroseconds / 1'000'000;
        const std::int64_t left = seen.due - now();
        if (left > 2 * spinAhead) {
            // A signal left from an earlier setting would end the wait at
            // once (Wine keeps it through SetWaitableTimer): take it first.
            WaitForSingleObject(timer_, 0);
            // Relative due time in 100 ns units.
            LARGE_INTEGER relative;
            relative.QuadPart = -((left - spinAhead) * kHundredNanosecondsPerSecond / frequency_);
            SetWaitableTimer(timer_, &relative, 0, nullptr, nullptr, FALSE);
            const HANDLE handles[] = {wake_, timer_};
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                CancelWaitableTimer(timer_);
                continue;  // the schedule changed: read it again
            }
            continue;  // due within the margin now: the spin below
        }
        while (now() < seen.due) {
            YieldProcessor();
        }
        const std::lock_guard lock(mutex_);
        if (schedule_.generation != seen.generation || !schedule_.active) {
            continue;
        }
        PostMessageW(window_, tickMessage_, seen.generation, static_cast<LPARAM>(seen.due));
        const std::int64_t current = now();
        std::int64_t next = seen.due + seen.period;
        if (next <= current) {
            next = current + seen.period;  // fell a period behind: drop, don't burst
        }
        schedule_.due = next;
    }
}

}  // namespace tippomat::win32
