// The timerfd interval timer on a real Qt event loop, through the checks
// every desktop's timer must pass (tests/support/interval_timer_checks.h).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <string>

#include "linux/timerfd_interval_timer.h"
#include "support/interval_timer_checks.h"

namespace {

using namespace tippomat::timer_checks;

class QtTimer final : public TimerUnderTest {
public:
    QtTimer() {
        timer_.onTick = [this] {
            if (onTick) {
                onTick();
            }
        };
    }
    tippomat::IntervalTimer& timer() override { return timer_; }

private:
    tippomat::qt::TimerfdIntervalTimer timer_;
};

class QtPlatform final : public Platform {
public:
    std::unique_ptr<TimerUnderTest> makeTimer() override { return std::make_unique<QtTimer>(); }
    void runFor(int ms) override {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void after(int ms, std::function<void()> f) override {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(f));
    }
};

class TimerfdIntervalTimer : public ::testing::TestWithParam<Check> {};

TEST_P(TimerfdIntervalTimer, Passes) {
    QtPlatform platform;
    for (const std::string& finding : run(GetParam(), platform)) {
        ADD_FAILURE() << finding;
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, TimerfdIntervalTimer, ::testing::ValuesIn(checks()),
                         [](const ::testing::TestParamInfo<Check>& check) {
                             return std::string(check.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
