#include "linux/timerfd_interval_timer.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace tippomat::qt {
namespace {

constexpr long kNanosPerSecond = 1'000'000'000L;

TickDeadlines::Time monotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return TickDeadlines::Time(static_cast<std::int64_t>(t.tv_sec) * kNanosPerSecond + t.tv_nsec);
}

timespec toTimespec(TickDeadlines::Time t) {
    const auto ns = t.count();
    timespec result{};
    result.tv_sec = static_cast<time_t>(ns / kNanosPerSecond);
    result.tv_nsec = static_cast<long>(ns % kNanosPerSecond);
    return result;
}

}  // namespace

TimerfdIntervalTimer::TimerfdIntervalTimer(const char* logName)
    : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      deadlines_(monotonicNow),
      logName_(logName) {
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
#ifdef TIPPOMAT_WAIT_LOG
    // Test builds only: the timing benchmark needs each drawn wait.
    static const bool waitLog = std::getenv("TIPPOMAT_WAIT_LOG") != nullptr;
    if (waitLog) {
        std::fprintf(stderr, "%s %d %lld\n", logName_, static_cast<int>(milliseconds),
                     static_cast<long long>(monotonicNow().count()));
    }
#endif
    deadlines_.setPeriod(milliseconds);
    arm();
}

void TimerfdIntervalTimer::setEnabled(bool enabled) {
    deadlines_.setEnabled(enabled);
    arm();
}

void TimerfdIntervalTimer::shutDown() {
    shutDown_ = true;
    arm();
}

// Arms the timerfd for the next wake-up, or disarms it. An expiry counted
// before is dropped with it: a readiness the event loop has seen but not yet
// dispatched then finds nothing to read.
void TimerfdIntervalTimer::arm() {
    itimerspec deadline{};
    const auto wake = deadlines_.wakeAt();
    if (wake && !shutDown_ && !deadlines_.inTick()) {
        deadline.it_value = toTimespec(*wake);
        if (deadline.it_value.tv_sec == 0 && deadline.it_value.tv_nsec == 0) {
            deadline.it_value.tv_nsec = 1;  // all zero would disarm
        }
    }
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto ignored = read(fd_, &expirations, sizeof expirations);
    // One expiry per arming: the next one is set by hand after each tick.
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &deadline, nullptr);
}

void TimerfdIntervalTimer::readable() {
    std::uint64_t expirations = 0;
    if (read(fd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
        return;  // disarmed or re-armed since the readiness was seen
    }
    const auto due = deadlines_.due();
    if (shutDown_ || !due || deadlines_.inTick()) {
        return;  // the running tick arms the next wake-up when it ends
    }
    if (monotonicNow() < *deadlines_.wakeAt()) {
        arm();  // not time yet (the deadline moved meanwhile): sleep on
        return;
    }
    TickDeadlines::spinUntil(*due, monotonicNow);
    deadlines_.deliverDue([this] {
        if (onTick) {
            onTick();
        }
    });
    arm();
}

}  // namespace tippomat::qt
