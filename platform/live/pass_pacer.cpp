#include "platform/live/pass_pacer.h"

#include <cmath>

namespace platform::live {

pass_pacer::pass_pacer(time_source& clock, double pace) : clock_(clock) {
    interval_ = pace > 0 ? static_cast<std::int64_t>(std::llround(1e9 / pace)) : 0;
    if (pace > 0 && interval_ < 1) interval_ = 1;
}

std::int64_t pass_pacer::draw_done() {
    const std::int64_t now = clock_.now_ns();
    if (++draws_since_poll_ != 1 || waited_since_poll_ || interval_ == 0 || pass_start_ < 0) return now;
    return pass_start_ + interval_ / 2;
}

pass_pacer::verdict pass_pacer::poll() {
    const std::int64_t now = clock_.now_ns();
    verdict v{!waited_since_poll_ && draws_since_poll_ > 0, !waited_since_poll_ && draws_since_poll_ == 0, now};
    if (interval_ > 0) {
        if (v.pass_end && pass_start_ >= 0) v.due_ns = pass_start_ + interval_;
        if (v.busy) v.due_ns = now + busy_poll_sleep_ns;
    }
    // Keep the cadence: the next pass begins when this poll is due, not
    // when the sleep happens to end; a pass longer than the pace is not
    // made up for.
    pass_start_ = v.due_ns > now ? v.due_ns : now;
    waited_since_poll_ = false;
    draws_since_poll_ = 0;
    return v;
}

}  // namespace platform::live
