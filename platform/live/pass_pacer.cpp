#include "platform/live/pass_pacer.h"

#include <cmath>

namespace platform::live {

pass_pacer::pass_pacer(time_source& clock, double pace) : clock_(clock) {
    interval_ = pace > 0 ? static_cast<std::int64_t>(std::llround(1e9 / pace)) : 0;
    if (pace > 0 && interval_ < 1) interval_ = 1;
}

pass_pacer::verdict pass_pacer::poll() {
    const std::int64_t now = clock_.now_ns();
    verdict v{!waited_since_poll_, now};
    waited_since_poll_ = false;
    if (!v.pass_end) return v;
    if (interval_ > 0 && last_pass_ >= 0 && now < last_pass_ + interval_) {
        // Keep the cadence: the next pass is due one interval after this
        // one was due, not after the moment the sleep happened to end.
        last_pass_ += interval_;
        v.due_ns = last_pass_;
    } else {
        last_pass_ = now;
    }
    return v;
}

}  // namespace platform::live
