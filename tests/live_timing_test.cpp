// The live back end's clocks against a scripted clock: the retraces, the
// one-wait-per-retrace rule, the sleep-then-spin wait, and the pace of the
// scenes that never wait for the retrace.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/live/pass_pacer.h"
#include "platform/live/retrace_clock.h"
#include "platform/virtual_backend.h"

namespace {

using platform::retrace_start_ns;
using platform::live::pass_pacer;
using platform::live::retrace_clock;

// Time moves only when the code under test sleeps or spins, or the test says so.
class scripted_clock : public platform::live::time_source {
public:
    std::int64_t t = 5'000'000'000;
    std::int64_t wake_late_ns = 0;  // how much later than asked a sleep ends
    std::int64_t spin_step_ns = 1000;
    std::vector<std::int64_t> sleeps;  // the times sleeps were asked to end at
    std::int64_t spin_turns = 0;

    std::int64_t now_ns() override { return t; }
    void sleep_until_ns(std::int64_t target) override {
        sleeps.push_back(target);
        if (target + wake_late_ns > t) t = target + wake_late_ns;
    }
    void relax() override {
        ++spin_turns;
        t += spin_step_ns;
    }
    void work(std::int64_t ns) { t += ns; }
};

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t us = 1'000;
constexpr std::int64_t margin = 250 * us;

TEST(LiveRetraceClock, OneWaitPerRetraceWhateverTheWorkBetween) {
    struct step {
        std::int64_t work_ns;     // drawing before the wait
        std::int64_t retrace;     // the retrace the wait returns in
        bool at_once;             // returned without sleeping
    };
    // Retrace n starts at n * 14.268 ms after the display opened and lasts 63.5 us.
    const std::vector<step> steps = {
        {0, 0, true},                  // retrace 0 is in progress as the display opens
        {0, 1, false},                 // same moment again: the next one, not 0 twice
        {0, 2, false},                 // a fade's steps take no time: one retrace each
        {3 * ms, 3, false},            // a frame shorter than a retrace
        {14 * ms, 4, false},           // just under a whole retrace of work
        {40 * ms, 7, false},           // a long frame: the next retrace after it
        {14268 * us + 30 * us, 8, true},  // lands 30 us into retrace 8: returns in it at once
        {10 * us, 9, false},           // still inside retrace 8, which was had: wait for 9
    };
    scripted_clock clock;
    retrace_clock retraces(clock, margin);
    const std::int64_t origin = clock.t;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        clock.work(steps[i].work_ns);
        const std::size_t sleeps_before = clock.sleeps.size();
        const std::int64_t spins_before = clock.spin_turns;
        const auto w = retraces.wait();
        EXPECT_EQ(w.retrace, steps[i].retrace);
        EXPECT_EQ(w.start_ns, origin + retrace_start_ns(steps[i].retrace));
        if (steps[i].at_once) {
            EXPECT_EQ(clock.sleeps.size(), sleeps_before);
            EXPECT_EQ(clock.spin_turns, spins_before);
        } else {
            // Returned at the start of the retrace, to within one turn of the precise wait.
            EXPECT_GE(w.returned_ns, w.start_ns);
            EXPECT_LT(w.returned_ns, w.start_ns + clock.spin_step_ns);
        }
    }
}

TEST(LiveRetraceClock, SleepsUntilShortlyBeforeTheRetraceThenWaitsPrecisely) {
    // The sleep ends `margin` early, however late the system wakes within
    // that margin; the spin covers the rest. No core spins for a whole frame.
    for (const std::int64_t late : {std::int64_t{0}, 60 * us, 200 * us}) {
        SCOPED_TRACE(late);
        scripted_clock clock;
        clock.wake_late_ns = late;
        retrace_clock retraces(clock, margin);
        retraces.wait();  // retrace 0, at once
        clock.work(2 * ms);
        const auto w = retraces.wait();
        ASSERT_EQ(clock.sleeps.size(), 1u);
        EXPECT_EQ(clock.sleeps[0], w.start_ns - margin);
        EXPECT_LE(clock.spin_turns * clock.spin_step_ns, margin - late + clock.spin_step_ns);
        EXPECT_LT(w.returned_ns - w.start_ns, clock.spin_step_ns);
    }
}

TEST(LiveRetraceClock, BackToBackWaitsKeepTheModeRateWithoutDrift) {
    scripted_clock clock;
    clock.wake_late_ns = 120 * us;  // a sluggish scheduler
    retrace_clock retraces(clock, margin);
    const std::int64_t origin = clock.t;
    std::int64_t previous = retraces.wait().returned_ns;
    const int waits = 70086;  // about 1000 s of retraces
    for (int i = 1; i <= waits; ++i) {
        clock.work((i * 7919) % (12 * ms));  // frames of varied length, all shorter than a retrace
        const auto w = retraces.wait();
        ASSERT_EQ(w.retrace, i);
        previous = w.returned_ns;
    }
    // 70086 retraces at 25.175 MHz / (800 x 449) take 1000.0 s to the microsecond.
    EXPECT_NEAR(static_cast<double>(previous - origin) / 1e9, waits * 359200.0 / 25175000.0, 2e-6);
}

TEST(LiveRetraceClock, RetraceAtCountsFromTheOrigin) {
    scripted_clock clock;
    retrace_clock retraces(clock, margin);
    const std::int64_t o = retraces.origin_ns();
    EXPECT_EQ(retraces.retrace_at(o - 1), -1);
    for (std::int64_t n : {0, 1, 2, 69, 70, 71, 70086, 1000000}) {
        EXPECT_EQ(retraces.retrace_at(o + retrace_start_ns(n)), n);
        EXPECT_EQ(retraces.retrace_at(o + retrace_start_ns(n + 1) - 1), n);
    }
}

// ---------------------------------------------------------------- pace

struct pace_event {
    char kind;              // 'w' retrace wait, 'd' full-screen draw done, 'p' poll
    std::int64_t work_ns;   // drawing before it
    bool pass_end;          // for polls: ended a pass that drew
    bool busy;              // for polls: a turn of a busy wait
    std::int64_t sleep_ns;  // how long it must hold the show back
};

TEST(LivePassPacer, PassesThatDrawArePacedHalfAPassADrawAndBusyPollsSleepAMillisecond) {
    const std::int64_t interval = 28571429;  // 1/35 s, rounded
    const std::int64_t half = interval / 2;
    const std::vector<pace_event> events = {
        {'p', 0, false, false, 0},                      // the first poll, after the display opened
        {'d', 5 * ms, false, false, half - 5 * ms},     // a pass's first draw holds the first half
        {'d', 5 * ms, false, false, 0},                 // the second is held by the poll
        {'p', 0, true, false, interval - half - 5 * ms},
        {'d', 20 * ms, false, false, 0},                // a first draw later than half a pass
        {'d', 1 * ms, false, false, 0},
        {'p', 0, true, false, interval - 21 * ms},      // the pass still ends on the beat
        {'d', 40 * ms, false, false, 0},
        {'d', 0, false, false, 0},
        {'p', 0, true, false, 0},                       // a pass longer than the pace is not made up for
        {'d', 0, false, false, half},                   // the beat restarts from the long pass
        {'d', 0, false, false, 0},
        {'p', 0, true, false, interval - half},
        {'w', 40 * ms, false, false, 0},                // a scene that waits for the retrace
        {'d', 1 * ms, false, false, 0},                 // is not paced at its draws
        {'p', 1 * ms, false, false, 0},                 // nor at its polls
        {'p', 1 * ms, false, true, 1 * ms},             // neither a draw nor a retrace: a busy wait
        {'p', 0, false, true, 1 * ms},
        {'d', 2 * ms, false, false, half - 2 * ms},     // a pass after a busy wait begins at its last poll
        {'p', 0, true, false, interval - half},
    };
    scripted_clock clock;
    pass_pacer pacer(clock, 35.0);
    EXPECT_EQ(pacer.interval_ns(), interval);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        clock.work(events[i].work_ns);
        if (events[i].kind == 'w') {
            pacer.note_retrace_wait();
            continue;
        }
        std::int64_t due = 0;
        if (events[i].kind == 'd') {
            due = pacer.draw_done();
        } else {
            const auto v = pacer.poll();
            EXPECT_EQ(v.pass_end, events[i].pass_end);
            EXPECT_EQ(v.busy, events[i].busy);
            due = v.due_ns;
        }
        EXPECT_EQ(due > clock.t ? due - clock.t : 0, events[i].sleep_ns);
        if (due > clock.t) clock.sleep_until_ns(due);
    }
}

TEST(LivePassPacer, LateWakeUpsDoNotSlowThePaceDown) {
    for (const double pace : {35.0, 15.0, 60.0}) {
        SCOPED_TRACE(pace);
        scripted_clock clock;
        clock.wake_late_ns = 300 * us;
        pass_pacer pacer(clock, pace);
        pacer.poll();
        const int passes = 3500;
        std::int64_t first = -1;
        for (int i = 0; i < passes; ++i) {
            for (int draw = 0; draw < 2; ++draw) {
                clock.work(3 * ms);
                const std::int64_t due = pacer.draw_done();
                if (due > clock.t) clock.sleep_until_ns(due);
            }
            const auto v = pacer.poll();
            if (v.due_ns > clock.t) clock.sleep_until_ns(v.due_ns);
            if (first < 0) first = clock.t;
        }
        const double seconds = static_cast<double>(clock.t - first) / 1e9;
        EXPECT_NEAR(seconds, (passes - 1) / pace, 0.001);
    }
}

TEST(LivePassPacer, UnlimitedNeverHoldsTheShowBack) {
    scripted_clock clock;
    pass_pacer pacer(clock, 0.0);
    EXPECT_FALSE(pacer.paced());
    for (int i = 0; i < 1000; ++i) {
        clock.work(i % 3 == 0 ? 0 : 10 * us);
        if (i % 4 != 3) {
            EXPECT_LE(pacer.draw_done(), clock.t);
        }
        const auto v = pacer.poll();
        EXPECT_LE(v.due_ns, clock.t);
    }
}

}  // namespace
