// The interval timer's deadline rule on a virtual clock: when each tick is
// due after enabling, new periods inside and outside a tick, disabling,
// periods of 0 and below, stalls, a tick due while another is handled, and
// where the sleep ends before the spin.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "runtime/tick_deadlines.h"

namespace tippomat {
namespace {

using Time = TickDeadlines::Time;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A timer on a clock that moves only when told.
struct VirtualTimer {
    Time now{};
    TickDeadlines deadlines{[this] { return now; }};
    std::vector<Time> ticks;  // when each tick was handled
    std::function<void()> handler;

    // Moves the clock to `t` and delivers a tick if one is due, as a
    // platform timer that woke at `t` would.
    bool wakeAt(Time t) {
        now = t;
        return deadlines.deliverDue([this] {
            ticks.push_back(now);
            if (handler) {
                handler();
            }
        });
    }
    // Runs the clock to `until`, waking exactly at every due time.
    void runTo(Time until) {
        while (deadlines.due() && *deadlines.due() <= until) {
            wakeAt(*deadlines.due());
        }
        now = until;
    }
};

constexpr Time ms(std::int64_t n) { return milliseconds(n); }

TEST(TickDeadlines, FirstTickOnePeriodAfterEnablingThenOnTheGridOfDueTimes) {
    VirtualTimer t;
    t.deadlines.setPeriod(50);
    EXPECT_EQ(t.deadlines.due(), std::nullopt);  // not enabled yet
    t.now = ms(7);
    t.deadlines.setEnabled(true);
    EXPECT_EQ(t.deadlines.due(), ms(57));
    t.now = ms(30);
    t.deadlines.setEnabled(true);  // already enabled: the count goes on
    EXPECT_EQ(t.deadlines.due(), ms(57));

    EXPECT_FALSE(t.wakeAt(ms(56)));  // not due yet
    // Handled late, the next tick still comes one period after this one was due.
    EXPECT_TRUE(t.wakeAt(ms(57) + microseconds(900)));
    EXPECT_EQ(t.deadlines.due(), ms(107));
    EXPECT_FALSE(t.wakeAt(ms(58)));  // one tick per due time
    t.runTo(ms(260));
    EXPECT_EQ(t.ticks,
              (std::vector<Time>{ms(57) + microseconds(900), ms(107), ms(157), ms(207), ms(257)}));
}

TEST(TickDeadlines, ANewPeriodRestartsTheCount) {
    struct Case {
        const char* what;
        Time handlingTime;  // before the handler sets the new period
        std::int32_t newPeriod;
        Time nextDue;
    };
    // The first tick is due at 100 ms (period 100 from 0).
    const Case inside[] = {
        {"set at once", ms(0), 30, ms(130)},
        {"set after handling took 20 ms: from the tick's due time", ms(20), 30, ms(130)},
        {"the new period has passed while handling: from now", ms(45), 30, ms(175)},
    };
    for (const Case& c : inside) {
        VirtualTimer t;
        t.deadlines.setPeriod(100);
        t.deadlines.setEnabled(true);
        t.handler = [&] {
            t.now += c.handlingTime;
            t.deadlines.setPeriod(c.newPeriod);
        };
        ASSERT_TRUE(t.wakeAt(ms(100))) << c.what;
        EXPECT_EQ(t.deadlines.due(), c.nextDue) << c.what;
        EXPECT_EQ(t.deadlines.period(), c.newPeriod) << c.what;
    }

    // Outside a tick, a new period counts from the moment of the setting,
    // shorter or longer than what was left of the old one.
    for (const std::int32_t period : {20, 500}) {
        VirtualTimer t;
        t.deadlines.setPeriod(100);
        t.deadlines.setEnabled(true);
        t.now = ms(70);
        t.deadlines.setPeriod(period);
        EXPECT_EQ(t.deadlines.due(), ms(70) + ms(period));
        t.runTo(ms(70) + ms(period) - microseconds(1));
        EXPECT_TRUE(t.ticks.empty()) << "period " << period;
    }
}

TEST(TickDeadlines, DisablingDropsATickAlreadyDueAndEnablingCountsAnew) {
    VirtualTimer t;
    t.deadlines.setPeriod(10);
    t.deadlines.setEnabled(true);
    t.now = ms(15);  // the tick due at 10 ms waits to be delivered
    t.deadlines.setEnabled(false);
    EXPECT_FALSE(t.wakeAt(ms(15)));
    EXPECT_EQ(t.deadlines.due(), std::nullopt);
    EXPECT_EQ(t.deadlines.wakeAt(), std::nullopt);
    EXPECT_FALSE(t.deadlines.enabled());
    EXPECT_EQ(t.deadlines.period(), 10);

    t.deadlines.setEnabled(true);
    EXPECT_EQ(t.deadlines.due(), ms(25));

    // Disabled by its own handler: nothing more, however long the clock runs.
    t.handler = [&] { t.deadlines.setEnabled(false); };
    t.runTo(ms(1000));
    EXPECT_EQ(t.ticks, std::vector<Time>{ms(25)});
    // Disabled and enabled again inside the handler: one period from then.
    VirtualTimer u;
    u.deadlines.setPeriod(10);
    u.deadlines.setEnabled(true);
    u.handler = [&] {
        u.now += ms(3);
        u.deadlines.setEnabled(false);
        u.deadlines.setEnabled(true);
    };
    ASSERT_TRUE(u.wakeAt(ms(10)));
    EXPECT_EQ(u.deadlines.due(), ms(23));
}

TEST(TickDeadlines, APeriodOfZeroOrBelowGivesNoTicksAndReadsBack) {
    for (const std::int32_t period : {0, -1, -1000}) {
        VirtualTimer t;
        t.deadlines.setPeriod(period);
        t.deadlines.setEnabled(true);
        EXPECT_EQ(t.deadlines.due(), std::nullopt);
        EXPECT_EQ(t.deadlines.wakeAt(), std::nullopt);
        EXPECT_FALSE(t.wakeAt(ms(100000)));
        EXPECT_TRUE(t.deadlines.enabled());
        EXPECT_EQ(t.deadlines.period(), period);
        // A positive period on the enabled timer starts the ticks.
        t.deadlines.setPeriod(5);
        EXPECT_EQ(t.deadlines.due(), ms(100005));
    }
    // Set to 0 inside a tick: no further tick.
    VirtualTimer t;
    t.deadlines.setPeriod(10);
    t.deadlines.setEnabled(true);
    t.handler = [&] { t.deadlines.setPeriod(0); };
    t.runTo(ms(100));
    EXPECT_EQ(t.ticks, std::vector<Time>{ms(10)});
    EXPECT_TRUE(t.deadlines.enabled());
}

TEST(TickDeadlines, AStallOfSeveralPeriodsGivesOneLateTickThenCountsFromIt) {
    // The process was held up from 12 ms to 47 ms: the ticks due at 20, 30
    // and 40 ms were missed; one comes at once, the next one period later.
    VirtualTimer t;
    t.deadlines.setPeriod(10);
    t.deadlines.setEnabled(true);
    ASSERT_TRUE(t.wakeAt(ms(10)));
    EXPECT_TRUE(t.wakeAt(ms(47)));
    EXPECT_FALSE(t.wakeAt(ms(47)));
    EXPECT_EQ(t.deadlines.due(), ms(57));
    t.runTo(ms(80));
    EXPECT_EQ(t.ticks, (std::vector<Time>{ms(10), ms(47), ms(57), ms(67), ms(77)}));

    // Late by less than a period: the grid holds, the next wait is shorter.
    VirtualTimer u;
    u.deadlines.setPeriod(10);
    u.deadlines.setEnabled(true);
    ASSERT_TRUE(u.wakeAt(ms(19)));
    EXPECT_EQ(u.deadlines.due(), ms(20));
}

TEST(TickDeadlines, ATickDueWhileAnotherIsHandledIsNotNestedButDropped) {
    // The handler runs a nested event loop (a message box) for 35 ms; the
    // timer wakes inside it at every due time.
    VirtualTimer t;
    t.deadlines.setPeriod(10);
    t.deadlines.setEnabled(true);
    int nestedTicks = 0;
    t.handler = [&] {
        if (t.ticks.size() != 1) {
            return;
        }
        EXPECT_TRUE(t.deadlines.inTick());
        for (const Time wake : {ms(20), ms(30), ms(40)}) {
            nestedTicks += t.wakeAt(wake) ? 1 : 0;
        }
        t.now = ms(45);
    };
    ASSERT_TRUE(t.wakeAt(ms(10)));
    EXPECT_EQ(nestedTicks, 0);
    EXPECT_FALSE(t.deadlines.inTick());
    EXPECT_EQ(t.deadlines.due(), ms(55));  // one period after the handler returned
    t.runTo(ms(70));
    EXPECT_EQ(t.ticks, (std::vector<Time>{ms(10), ms(55), ms(65)}));
}

TEST(TickDeadlines, TheSleepEndsTheMarginBeforeTheTickAtMostAQuarterPeriod) {
    struct Case {
        std::int32_t period;
        Time asked;  // the platform's margin
        Time margin;
    };
    const Case cases[] = {
        {25000, TickDeadlines::kSpinMargin, ms(1)},
        {50, TickDeadlines::kSpinMargin, ms(1)},
        {4, TickDeadlines::kSpinMargin, ms(1)},
        {2, TickDeadlines::kSpinMargin, microseconds(500)},
        {1, TickDeadlines::kSpinMargin, microseconds(250)},
        {200, ms(3), ms(3)},
        {8, ms(3), ms(2)},
        {200, Time{}, Time{}},
    };
    for (const Case& c : cases) {
        Time now{};
        TickDeadlines deadlines([&now] { return now; }, c.asked);
        deadlines.setPeriod(c.period);
        deadlines.setEnabled(true);
        EXPECT_EQ(deadlines.spinMargin(), c.margin) << c.period;
        EXPECT_EQ(deadlines.wakeAt(), ms(c.period) - c.margin) << c.period;
        // Woken from the wake-up time on, until the tick is taken.
        now = ms(c.period) - c.margin - microseconds(1);
        EXPECT_FALSE(deadlines.woken()) << c.period;
        now = ms(c.period) - c.margin;
        EXPECT_TRUE(deadlines.woken()) << c.period;
        now = ms(c.period);
        deadlines.deliverDue([&] { EXPECT_FALSE(deadlines.woken()) << "inside the tick"; });
        EXPECT_FALSE(deadlines.woken()) << c.period;
        now = *deadlines.wakeAt();
        EXPECT_TRUE(deadlines.woken()) << c.period;
        deadlines.setEnabled(false);
        EXPECT_FALSE(deadlines.woken()) << c.period;
    }
    // The spin reads the clock until the due time, and not at all past it.
    Time now{};
    int reads = 0;
    const TickDeadlines::Clock clock = [&] {
        ++reads;
        now += microseconds(100);
        return now;
    };
    TickDeadlines::spinUntil(ms(1), clock);
    EXPECT_EQ(now, ms(1));
    reads = 0;
    TickDeadlines::spinUntil(ms(1), clock);
    EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace tippomat
