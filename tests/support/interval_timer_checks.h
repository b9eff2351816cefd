#pragma once

// What every desktop's interval timer must do on a real clock and a real
// event loop, written once: the Linux test runs these checks under
// GoogleTest, the Windows one in a plain program under Wine. A desktop
// supplies a Platform: timers whose ticks call their onTick on the event
// loop's thread, a way to run that loop for a while, and a way to run code
// from it later.
//
// Times are taken on std::chrono::steady_clock; the bounds are loose enough
// for a shared machine: they catch a rule broken by a period or more, not a
// timer a fraction of a millisecond late.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/interval_timer.h"

namespace tippomat::timer_checks {

class TimerUnderTest {
public:
    virtual ~TimerUnderTest() = default;
    virtual IntervalTimer& timer() = 0;
    // Called at every tick.
    std::function<void()> onTick;
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual std::unique_ptr<TimerUnderTest> makeTimer() = 0;
    // Runs the event loop for `ms`; may be called from inside a tick or any
    // other event (a nested loop, as a message box runs).
    virtual void runFor(int ms) = 0;
    // Runs `f` from the event loop `ms` from now.
    virtual void after(int ms, std::function<void()> f) = 0;
};

// What went wrong; empty when all was well.
using Findings = std::vector<std::string>;

struct Check {
    const char* name;
    Findings (*run)(Platform&);
};

inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline void busyFor(double ms) {
    const double until = nowMs() + ms;
    while (nowMs() < until) {
    }
}

namespace detail {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline std::string format(const char* pattern, double a, double b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

class Expect {
public:
    void operator()(bool ok, std::string what) {
        if (!ok) {
            findings.push_back(std::move(what));
        }
    }
    Findings findings;
};

// A timer that records when each tick came, and runs `then` after recording.
struct Recorder {
    explicit Recorder(Platform& platform) : t(platform.makeTimer()) {
        t->onTick = [this] {
            ticks.push_back(nowMs());
            if (then) {
                then();
            }
        };
    }
    IntervalTimer& timer() const { return t->timer(); }
    std::unique_ptr<TimerUnderTest> t;
    std::vector<double> ticks;
    std::function<void()> then;
};

inline Findings ticksStayOnTheirGridWhateverTheHandlingTakes(Platform& p) {
    Expect expect;
    Recorder r(p);
    r.then = [] { busyFor(8); };  // handling time must not push the next tick back
    r.timer().setPeriod(20);
    const double start = nowMs();
    r.timer().setEnabled(true);
    p.runFor(20 * 10 + 10);
    r.timer().setEnabled(false);
    const double n = static_cast<double>(r.ticks.size());
    expect(n >= 9, format("%.0f ticks in 210 ms of a 20 ms period", n));
    if (r.ticks.size() < 2) {
        return expect.findings;
    }
    // A late tick is followed by a shorter wait, so the median time between
    // ticks stays at the period however busy the machine; a timer that
    // counted from the end of the handling would tick every 28 ms.
    std::vector<double> gaps;
    for (std::size_t k = 1; k < r.ticks.size(); ++k) {
        gaps.push_back(r.ticks[k] - r.ticks[k - 1]);
    }
    expect(median(gaps) < 22.0,
           format("median %.3f ms between ticks of a 20 ms period", median(gaps)));
    // None early. Unless a tick came so late that the count started anew
    // (late by more than the period less the handling), every tick is due
    // one period after the previous one was due.
    double earliest = 0;
    double latest = 0;
    for (std::size_t k = 0; k < r.ticks.size(); ++k) {
        const double late = r.ticks[k] - (start + 20.0 * static_cast<double>(k + 1));
        earliest = k == 0 ? late : std::min(earliest, late);
        latest = k == 0 ? late : std::max(latest, late);
    }
    if (latest < 10.0) {
        expect(earliest > -0.2, format("a tick %.3f ms early", -earliest));
    }
    return expect.findings;
}

inline Findings aPeriodSetInATickCountsFromThatTicksDueTime(Platform& p) {
    Expect expect;
    Recorder r(p);
    double setAt = 0;
    r.then = [&] {
        if (r.ticks.size() == 1) {
            busyFor(20);
            setAt = nowMs();
            r.timer().setPeriod(30);
        }
    };
    r.timer().setPeriod(15);
    const double start = nowMs();
    r.timer().setEnabled(true);
    p.runFor(15 + 30 + 40);
    r.timer().setEnabled(false);
    expect(r.ticks.size() >= 2, "fewer than two ticks");
    if (r.ticks.size() >= 2) {
        // 30 ms after the first tick was due; only when the first tick came
        // so late that this has passed at the setting, 30 ms after that.
        const double fromDue = start + 15 + 30;
        const double due = fromDue > setAt ? fromDue : setAt + 30;
        const double late = r.ticks[1] - due;
        // Counted from the end of the handling it would be 20 ms late.
        expect(late < 10.0 && late > -0.2,
               format("the second tick %.3f ms off its due time", late));
    }
    return expect.findings;
}

inline Findings aPeriodSetOutsideATickCountsFromTheSetting(Platform& p) {
    Expect expect;
    Recorder r(p);
    r.timer().setPeriod(100);
    r.timer().setEnabled(true);
    p.runFor(15);
    const double set = nowMs();
    r.timer().setPeriod(20);  // restarts the count
    p.runFor(35);
    r.timer().setEnabled(false);
    expect(!r.ticks.empty(), "no tick after the new period");
    if (!r.ticks.empty()) {
        const double after = r.ticks[0] - set;
        // The old period would tick 85 ms after the setting.
        expect(after > 19.9 && after < 40.0, format("first tick %.3f ms after the setting", after));
    }
    return expect.findings;
}

inline Findings noTickAfterDisablingNotEvenOneAlreadyPending(Platform& p) {
    // Both timers fall due together; whichever is handled first, once its
    // handler has disabled the other (after that one's tick is certainly
    // pending), the other must not tick.
    Expect expect;
    for (int round = 0; round < 5; ++round) {
        Recorder first(p);
        Recorder second(p);
        bool disabled = false;
        int ticksAfterDisable = 0;
        first.then = [&] {
            busyFor(15);
            second.timer().setEnabled(false);
            first.timer().setEnabled(false);
            disabled = true;
        };
        second.then = [&] { ticksAfterDisable += disabled ? 1 : 0; };
        first.timer().setPeriod(10);
        second.timer().setPeriod(10);
        first.timer().setEnabled(true);
        second.timer().setEnabled(true);
        p.runFor(60);
        expect(disabled, format("round %.0f: the first timer did not tick", round));
        expect(ticksAfterDisable == 0,
               format("round %.0f: %.0f ticks after disabling", round, ticksAfterDisable));
        expect(!second.timer().enabled(), "the disabled timer reads back enabled");
    }
    return expect.findings;
}

inline Findings aPeriodOfZeroOrBelowGivesNoTicksAndReadsBack(Platform& p) {
    Expect expect;
    Recorder r(p);
    expect(!r.timer().enabled() && r.timer().period() == 0,
           "a new timer is not disabled with period 0");
    r.timer().setEnabled(true);
    p.runFor(30);
    expect(r.ticks.empty() && r.timer().enabled(), "period 0 ticked or does not read back enabled");
    r.timer().setPeriod(-5);
    p.runFor(30);
    expect(r.ticks.empty() && r.timer().period() == -5, "period -5 ticked or does not read back");
    r.timer().setPeriod(10);  // an enabled timer starts ticking with a new period
    p.runFor(35);
    expect(r.ticks.size() >= 2,
           format("%.0f ticks in 35 ms after setting 10 ms", double(r.ticks.size())));
    expect(r.timer().period() == 10, "period 10 does not read back");
    r.timer().setEnabled(false);
    return expect.findings;
}

inline Findings ticksArriveInsideANestedEventLoop(Platform& p) {
    Expect expect;
    Recorder r(p);
    bool nested = false;
    int ticksInNestedLoop = 0;
    r.then = [&] { ticksInNestedLoop += nested ? 1 : 0; };
    r.timer().setPeriod(10);
    r.timer().setEnabled(true);
    // A modal dialog runs its own loop from inside some other event.
    p.after(5, [&] {
        nested = true;
        p.runFor(65);
        nested = false;
    });
    p.runFor(100);
    r.timer().setEnabled(false);
    expect(ticksInNestedLoop >= 3,
           format("%.0f ticks in a nested loop of 65 ms", ticksInNestedLoop));
    return expect.findings;
}

inline Findings aTickDueWhileAnotherIsHandledIsDropped(Platform& p) {
    // The first tick's handler runs a nested loop for 35 ms (3.5 periods):
    // no tick inside it, and the next one a period after it returned.
    Expect expect;
    Recorder r(p);
    int nestedTicks = 0;
    bool inHandler = false;
    double returned = 0;
    r.then = [&] {
        if (inHandler) {
            ++nestedTicks;
            return;
        }
        if (r.ticks.size() == 1) {
            inHandler = true;
            p.runFor(35);
            inHandler = false;
            returned = nowMs();
        }
    };
    r.timer().setPeriod(10);
    r.timer().setEnabled(true);
    p.runFor(10 + 35 + 25);
    r.timer().setEnabled(false);
    expect(nestedTicks == 0, format("%.0f ticks inside the handler of another", nestedTicks));
    expect(r.ticks.size() >= 2, "no tick after the long handler");
    if (r.ticks.size() >= 2 && nestedTicks == 0) {
        const double gap = r.ticks[1] - returned;
        expect(gap > 9.8, format("the next tick %.3f ms after the handler returned", gap));
    }
    return expect.findings;
}

inline Findings aStallMakesNoBurstOfTicks(Platform& p) {
    // The event loop is held up for 55 ms (five periods and a half) by some
    // other event: one late tick, then the next a whole period later.
    Expect expect;
    Recorder r(p);
    double stallEnd = 0;
    r.timer().setPeriod(10);
    r.timer().setEnabled(true);
    p.after(12, [&] {
        busyFor(55);
        stallEnd = nowMs();
    });
    p.runFor(12 + 55 + 35);
    r.timer().setEnabled(false);
    std::vector<double> after;
    std::copy_if(r.ticks.begin(), r.ticks.end(), std::back_inserter(after),
                 [&](double t) { return stallEnd > 0 && t >= stallEnd; });
    expect(after.size() >= 2, format("%.0f ticks after the stall", double(after.size())));
    // The late tick's successor counts from it; later ones keep to the
    // grid, each a period after the previous one was due.
    for (std::size_t k = 1; k < after.size(); ++k) {
        const double gap = after[k] - after[k - 1];
        const double least = k == 1 ? 9.8 : 5.0;
        expect(gap > least,
               format("ticks %.3f ms apart after the stall (tick %.0f)", gap, double(k)));
    }
    return expect.findings;
}

}  // namespace detail

inline const std::vector<Check>& checks() {
    static const std::vector<Check> all{
        {"TicksStayOnTheirGridWhateverTheHandlingTakes",
         detail::ticksStayOnTheirGridWhateverTheHandlingTakes},
        {"APeriodSetInATickCountsFromThatTicksDueTime",
         detail::aPeriodSetInATickCountsFromThatTicksDueTime},
        {"APeriodSetOutsideATickCountsFromTheSetting",
         detail::aPeriodSetOutsideATickCountsFromTheSetting},
        {"NoTickAfterDisablingNotEvenOneAlreadyPending",
         detail::noTickAfterDisablingNotEvenOneAlreadyPending},
        {"APeriodOfZeroOrBelowGivesNoTicksAndReadsBack",
         detail::aPeriodOfZeroOrBelowGivesNoTicksAndReadsBack},
        {"TicksArriveInsideANestedEventLoop", detail::ticksArriveInsideANestedEventLoop},
        {"ATickDueWhileAnotherIsHandledIsDropped", detail::aTickDueWhileAnotherIsHandledIsDropped},
        {"AStallMakesNoBurstOfTicks", detail::aStallMakesNoBurstOfTicks},
    };
    return all;
}

// Runs a check, and once more when it fails: a machine shared with other
// work can hold the process up for tens of milliseconds now and then, which
// no timer can help; a broken rule fails both times.
inline Findings run(const Check& check, Platform& platform) {
    Findings findings = check.run(platform);
    if (findings.empty()) {
        return findings;
    }
    Findings again = check.run(platform);
    if (again.empty()) {
        return again;
    }
    Findings both{"failed twice; the first time:"};
    both.insert(both.end(), findings.begin(), findings.end());
    both.emplace_back("the second time:");
    both.insert(both.end(), again.begin(), again.end());
    return both;
}

}  // namespace tippomat::timer_checks
