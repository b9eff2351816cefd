// Benchmark: how exactly the window's interval timer keeps the waits between
// keys, side by side with Qt's own timers driven the same way.
//
// Each timer runs the pattern of the send cycle: at every tick the handler
// sets the period for the next wait (as Neuewartezeit does after each key).
// The figure is the error of each wait, the time from one tick to the next
// minus the period set, in ms. Blocks of the three timers alternate, so they
// share the machine's conditions.
//
//   build/bench/bench/qt_timer_bench [period_ms] [ticks_per_block] [rounds]
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/timerfd_interval_timer.h"
#include "runtime/interval_timer.h"

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The interval timer interface on a QTimer, re-armed from the moment of the
// setting: what a front end gets from Qt's timers directly.
class QTimerIntervalTimer final : public tippomat::IntervalTimer {
public:
    QTimerIntervalTimer(Qt::TimerType type, std::function<void()> onTick) {
        timer_.setTimerType(type);
        QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
    }
    std::int32_t period() const override { return period_; }
    void setPeriod(std::int32_t ms) override {
        period_ = ms;
        if (enabled_) timer_.start(ms);
    }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        if (enabled) {
            timer_.start(period_);
        } else {
            timer_.stop();
        }
    }

private:
    QTimer timer_;
    std::int32_t period_ = 0;
    bool enabled_ = false;
};

struct Result {
    std::string name;
    std::vector<double> errors;
};

// Runs `ticks` waits of `period` ms on a timer made by `make`, collecting each
// wait's error.
void runBlock(
    const std::function<std::unique_ptr<tippomat::IntervalTimer>(std::function<void()>)>& make,
    int period, int ticks, std::vector<double>& errors) {
    QEventLoop loop;
    double last = 0;
    int seen = 0;
    tippomat::IntervalTimer* timer = nullptr;
    auto owned = make([&] {
        const double t = nowMs();
        if (seen > 0) {
            errors.push_back(t - last - period);
        }
        last = t;
        if (++seen > ticks) {
            timer->setEnabled(false);
            loop.quit();
            return;
        }
        timer->setPeriod(period);  // the next wait, set inside the tick
    });
    timer = owned.get();
    timer->setPeriod(period);
    timer->setEnabled(true);
    loop.exec();
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int period = argc > 1 ? std::atoi(argv[1]) : 50;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 40;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

    using Maker = std::function<std::unique_ptr<tippomat::IntervalTimer>(std::function<void()>)>;
    struct Candidate {
        const char* name;
        Maker make;
    };
    const std::vector<Candidate> candidates{
        {"timerfd (Tippomat)",
         [](std::function<void()> onTick) {
             auto t = std::make_unique<tippomat::qt::TimerfdIntervalTimer>();
             t->onTick = std::move(onTick);
             return std::unique_ptr<tippomat::IntervalTimer>(std::move(t));
         }},
        {"QTimer precise",
         [](std::function<void()> onTick) {
             return std::unique_ptr<tippomat::IntervalTimer>(
                 std::make_unique<QTimerIntervalTimer>(Qt::PreciseTimer, std::move(onTick)));
         }},
        {"QTimer coarse",
         [](std::function<void()> onTick) {
             return std::unique_ptr<tippomat::IntervalTimer>(
                 std::make_unique<QTimerIntervalTimer>(Qt::CoarseTimer, std::move(onTick)));
         }},
    };
    std::vector<Result> results;
    for (const auto& c : candidates) results.push_back({c.name, {}});
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            runBlock(candidates[i].make, period, ticks, results[i].errors);
        }
    }

    std::printf("waits of %d ms, %d per timer (%d blocks of %d, alternating)\n", period,
                rounds * ticks, rounds, ticks);
    std::printf("%-20s %12s %12s %12s %12s %14s\n", "timer", "median err", "median |err|",
                "p99 |err|", "max |err|", "mean err");
    double reference = 0;
    for (const auto& r : results) {
        std::vector<double> absolute;
        double sum = 0;
        for (const double e : r.errors) {
            absolute.push_back(std::fabs(e));
            sum += e;
        }
        const double medianAbs = quantile(absolute, 0.5);
        if (reference == 0) reference = medianAbs;
        std::printf("%-20s %9.3f ms %9.3f ms %9.3f ms %9.3f ms %11.3f ms   (median |err| x%.1f)\n",
                    r.name.c_str(), quantile(r.errors, 0.5), medianAbs, quantile(absolute, 0.99),
                    quantile(absolute, 1.0), sum / static_cast<double>(r.errors.size()),
                    medianAbs / reference);
    }
    return 0;
}
