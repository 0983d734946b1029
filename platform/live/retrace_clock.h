// The display's vertical retraces on the real-time clock.
//
// Retraces recur at the rate of the 320x200 mode, 70.086 Hz, counted from
// the moment the display opened. A wait returns at the start of the next
// retrace, or at once when a retrace is in progress that no earlier wait
// returned in: one wait per retrace, so a 64-step fade lasts 64 retraces
// however fast the machine draws.
#pragma once

#include <cstdint>

#include "platform/live/time_source.h"

namespace platform::live {

// How long before a retrace the sleep ends and the precise wait begins.
constexpr std::int64_t default_spin_margin_ns = 250000;

struct retrace_wait {
    std::int64_t retrace;      // index of the retrace the wait returned in
    std::int64_t start_ns;     // when that retrace began (clock time)
    std::int64_t returned_ns;  // when the wait returned (clock time)
};

class retrace_clock {
public:
    explicit retrace_clock(time_source& clock, std::int64_t spin_margin_ns = default_spin_margin_ns);

    // Retrace 0 begins now.
    void restart();
    retrace_wait wait();

    // The last retrace that has begun at clock time t (-1 before the first).
    std::int64_t retrace_at(std::int64_t t) const;
    std::int64_t start_of(std::int64_t retrace) const;
    std::int64_t origin_ns() const { return origin_; }

    // Sleeps until clock time t, calling on_retrace() as each retrace on the
    // way begins and once more at t: a back end that holds the show back
    // still puts every retrace's picture on screen.
    template <class OnRetrace>
    void sleep_until(std::int64_t t, OnRetrace on_retrace) {
        for (;;) {
            const std::int64_t next = start_of(retrace_at(clock_.now_ns()) + 1);
            if (next >= t) break;
            clock_.sleep_until_ns(next);
            on_retrace();
        }
        if (t > clock_.now_ns()) {
            clock_.sleep_until_ns(t);
            on_retrace();
        }
    }

private:
    time_source& clock_;
    std::int64_t spin_margin_;
    std::int64_t origin_ = 0;
    std::int64_t last_returned_ = -1;
};

}  // namespace platform::live
