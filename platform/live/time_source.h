// Where the live back end reads the time and sleeps: the machine's
// monotonic clock in the show, a scripted clock in the tests.
#pragma once

#include <cstdint>

namespace platform::live {

class time_source {
public:
    virtual ~time_source() = default;
    // Nanoseconds on a clock that never jumps.
    virtual std::int64_t now_ns() = 0;
    // Gives the processor away until about t; may come back a little late.
    virtual void sleep_until_ns(std::int64_t t) = 0;
    // One turn of a short precise wait; lets a hyper-threaded sibling run.
    virtual void relax() {}
};

// CLOCK_MONOTONIC, with absolute-time sleeps (no drift from wake-up delays).
class steady_time_source final : public time_source {
public:
    std::int64_t now_ns() override;
    void sleep_until_ns(std::int64_t t) override;
    void relax() override;
};

// The process-wide monotonic clock, for code that has no time_source at hand.
std::int64_t monotonic_ns();

// Sleeps until shortly (margin_ns) before t, then waits the rest out
// precisely: the processor is given away for all but the last moments.
void wait_until_ns(time_source& clock, std::int64_t t, std::int64_t margin_ns);

}  // namespace platform::live
