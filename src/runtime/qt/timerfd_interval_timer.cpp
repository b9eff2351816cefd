#include "runtime/qt/timerfd_interval_timer.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tippomat::qt {
namespace {

constexpr long kNanosPerSecond = 1'000'000'000L;

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

timespec plusMilliseconds(timespec t, std::int32_t ms) {
    t.tv_sec += ms / 1000;
    t.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
    if (t.tv_nsec >= kNanosPerSecond) {
        t.tv_sec += 1;
        t.tv_nsec -= kNanosPerSecond;
    }
    return t;
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Marks the tick handler as running, and restores what was there before on
// every way out (a tick delivered inside a nested event loop nests too).
class TickScope {
public:
    TickScope(bool& flag, timespec& due, const timespec& thisDue)
        : flag_(flag), due_(due), outer_(flag), outerDue_(due) {
        flag_ = true;
        due_ = thisDue;
    }
    ~TickScope() {
        flag_ = outer_;
        due_ = outerDue_;
    }
    TickScope(const TickScope&) = delete;
    TickScope& operator=(const TickScope&) = delete;

private:
    bool& flag_;
    timespec& due_;
    bool outer_;
    timespec outerDue_;
};

}  // namespace

TimerfdIntervalTimer::TimerfdIntervalTimer()
    : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0) {
        throw std::runtime_error(std::string("timerfd_create: ") + std::strerror(errno));
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readable(); });
}

TimerfdIntervalTimer::~TimerfdIntervalTimer() {
    notifier_.reset();
    close(fd_);
}

void TimerfdIntervalTimer::setPeriod(std::int32_t milliseconds) {
    period_ = milliseconds;
#ifdef TIPPOMAT_WAIT_LOG
    // Test builds only: the timing benchmark needs each drawn wait.
    static const bool waitLog = std::getenv("TIPPOMAT_WAIT_LOG") != nullptr;
    if (waitLog) {
        const timespec t = now();
        std::fprintf(stderr, "tippomat-wait %d %lld\n", static_cast<int>(milliseconds),
                     static_cast<long long>(t.tv_sec) * kNanosPerSecond + t.tv_nsec);
    }
#endif
    if (enabled_) {
        arm(inTick_ ? tickDue_ : now());
    }
}

void TimerfdIntervalTimer::setEnabled(bool enabled) {
    if (enabled && !enabled_) {
        enabled_ = true;
        arm(now());
    } else if (!enabled) {
        enabled_ = false;
        disarm();
    }
}

void TimerfdIntervalTimer::shutDown() {
    shutDown_ = true;
    disarm();
}

void TimerfdIntervalTimer::arm(const timespec& base) {
    if (period_ <= 0 || shutDown_) {
        disarm();
        return;
    }
    timespec due = plusMilliseconds(base, period_);
    const timespec current = now();
    if (before(plusMilliseconds(due, period_), current)) {
        due = plusMilliseconds(current, period_);
    }
    itimerspec deadline{};
    deadline.it_value = due;
    // The fd delivers one expiry per arming; the next deadline is set by hand
    // at each tick, so the grid follows the due times, not the wake-ups.
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &deadline, nullptr);
    due_ = due;
    armed_ = true;
}

void TimerfdIntervalTimer::disarm() {
    const itimerspec off{};
    timerfd_settime(fd_, 0, &off, nullptr);
    // Drop an expiry that was already counted; a readiness the event loop has
    // seen but not yet dispatched then finds nothing to read.
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto ignored = read(fd_, &expirations, sizeof expirations);
    armed_ = false;
}

void TimerfdIntervalTimer::readable() {
    std::uint64_t expirations = 0;
    if (read(fd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
        return;  // disarmed or re-armed since the readiness was seen
    }
    if (!enabled_ || !armed_ || shutDown_) {
        return;
    }
    const timespec due = due_;
    // Without a new setting the next tick follows one period after this one
    // was due.
    arm(due);
    const TickScope scope(inTick_, tickDue_, due);
    if (onTick) {
        onTick();
    }
}

}  // namespace tippomat::qt
