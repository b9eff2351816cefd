// The timerfd interval timer on a real Qt event loop: ticks on a grid of due
// times, periods set in a tick counted from its due time, no tick after a
// disable (also one already pending), none for a period of 0, ticks inside a
// nested event loop, no burst after a stall.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "runtime/qt/timerfd_interval_timer.h"

using tippomat::qt::TimerfdIntervalTimer;

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void busyFor(double ms) {
    const double until = nowMs() + ms;
    while (nowMs() < until) {
    }
}

// Runs the event loop for a while.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST(TimerfdIntervalTimer, TicksStayOnTheirGridWhateverTheHandlingTakes) {
    TimerfdIntervalTimer timer;
    std::vector<double> ticks;
    timer.onTick = [&] {
        ticks.push_back(nowMs());
        busyFor(3);  // handling time must not push the next tick back
    };
    timer.setPeriod(20);
    const double start = nowMs();
    timer.setEnabled(true);
    runFor(20 * 10 + 10);
    timer.setEnabled(false);
    ASSERT_EQ(ticks.size(), 10U);
    std::vector<double> late;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        late.push_back(ticks[k] - (start + 20.0 * static_cast<double>(k + 1)));
    }
    EXPECT_LT(median(late), 2.0);  // scheduling on a busy machine; the figures are in qt_timer_bench
    // Drifting by the handling time would put the last tick 27 ms late.
    EXPECT_LT(late.back(), 10.0);
    EXPECT_GT(*std::min_element(late.begin(), late.end()), -0.2);
}

TEST(TimerfdIntervalTimer, APeriodSetInATickCountsFromThatTicksDueTime) {
    TimerfdIntervalTimer timer;
    std::vector<double> ticks;
    timer.onTick = [&] {
        ticks.push_back(nowMs());
        if (ticks.size() == 1) {
            busyFor(20);
            timer.setPeriod(30);
        }
    };
    timer.setPeriod(15);
    const double start = nowMs();
    timer.setEnabled(true);
    runFor(15 + 30 + 25);
    timer.setEnabled(false);
    ASSERT_GE(ticks.size(), 2U);
    const double secondDue = start + 15 + 30;
    EXPECT_LT(ticks[1] - secondDue, 10.0);  // counted from the end of handling: 20 ms later
    EXPECT_GT(ticks[1] - secondDue, -0.2);
}

TEST(TimerfdIntervalTimer, APeriodSetOutsideATickCountsFromTheSetting) {
    TimerfdIntervalTimer timer;
    std::vector<double> ticks;
    timer.onTick = [&] { ticks.push_back(nowMs()); };
    timer.setPeriod(100);
    timer.setEnabled(true);
    runFor(15);
    const double set = nowMs();
    timer.setPeriod(20);  // restarts the count
    runFor(35);
    timer.setEnabled(false);
    ASSERT_FALSE(ticks.empty());
    EXPECT_GT(ticks[0] - set, 19.9);
    EXPECT_LT(ticks[0] - set, 40.0);  // the old period would tick 85 ms after the setting
}

TEST(TimerfdIntervalTimer, NoTickAfterDisablingNotEvenOneAlreadyPending) {
    // Both timers fall due together; whichever is handled first, once the
    // first one's handler has disabled the other (after its expiry is
    // certainly pending), the other must not tick.
    for (int round = 0; round < 5; ++round) {
        TimerfdIntervalTimer first;
        TimerfdIntervalTimer second;
        bool disabled = false;
        int ticksAfterDisable = 0;
        first.onTick = [&] {
            busyFor(15);
            second.setEnabled(false);
            first.setEnabled(false);
            disabled = true;
        };
        second.onTick = [&] {
            if (disabled) {
                ++ticksAfterDisable;
            }
        };
        first.setPeriod(10);
        second.setPeriod(10);
        first.setEnabled(true);
        second.setEnabled(true);
        runFor(60);
        EXPECT_TRUE(disabled);
        EXPECT_EQ(ticksAfterDisable, 0) << "round " << round;
        EXPECT_FALSE(second.enabled());
    }
}

TEST(TimerfdIntervalTimer, APeriodOfZeroOrBelowGivesNoTicksAndReadsBack) {
    TimerfdIntervalTimer timer;
    int ticks = 0;
    timer.onTick = [&] { ++ticks; };
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.period(), 0);
    timer.setEnabled(true);
    runFor(30);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer.enabled());
    timer.setPeriod(-5);
    runFor(30);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(timer.period(), -5);
    timer.setPeriod(10);  // an enabled timer starts ticking with a new period
    runFor(35);
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(timer.period(), 10);
}

TEST(TimerfdIntervalTimer, TicksArriveInsideANestedEventLoop) {
    TimerfdIntervalTimer timer;
    int ticks = 0;
    int ticksInNestedLoop = 0;
    bool nested = false;
    timer.onTick = [&] {
        ++ticks;
        if (nested) {
            ++ticksInNestedLoop;
        }
    };
    timer.setPeriod(10);
    timer.setEnabled(true);
    // A modal dialog runs its own loop from inside some other event.
    QTimer::singleShot(5, [&] {
        nested = true;
        runFor(65);
        nested = false;
    });
    runFor(80);
    timer.setEnabled(false);
    EXPECT_GE(ticksInNestedLoop, 3);
}

TEST(TimerfdIntervalTimer, AStallMakesNoBurstOfTicks) {
    TimerfdIntervalTimer timer;
    std::vector<double> ticks;
    timer.onTick = [&] {
        ticks.push_back(nowMs());
        if (ticks.size() == 1) {
            busyFor(55);  // five periods and a half
        }
    };
    timer.setPeriod(10);
    timer.setEnabled(true);
    runFor(10 + 55 + 25);
    timer.setEnabled(false);
    ASSERT_GE(ticks.size(), 2U);
    const double stallEnd = ticks[0] + 55;
    const auto soon = std::count_if(ticks.begin() + 1, ticks.end(),
                                    [&](double t) { return t < stallEnd + 5; });
    EXPECT_LE(soon, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
