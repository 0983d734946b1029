/*
 * Maps clock time to retrace indices counted from the origin that restart sets, and gives each
 * retrace to at most one wait. wait() looks at the retrace in progress and the last one it
 * returned, then either returns at once or sleeps to the start of the next unclaimed retrace.
 */
#include "platform/live/retrace_clock.h"

#include "platform/virtual_backend.h"

namespace platform::live {

retrace_clock::retrace_clock(time_source& clock, std::int64_t spin_margin_ns)
    : clock_(clock), spin_margin_(spin_margin_ns) {
    restart();
}

void retrace_clock::restart() {
    origin_ = clock_.now_ns();
    last_returned_ = -1;
}

std::int64_t retrace_clock::start_of(std::int64_t retrace) const { return origin_ + retrace_start_ns(retrace); }

std::int64_t retrace_clock::retrace_at(std::int64_t t) const {
    const std::int64_t since = t - origin_;
    if (since < 0) return -1;
    // A first guess from the rate; the two loops then correct it against retrace_start_ns, so
    // rounding in the guess never changes the result.
    std::int64_t n = since * 1007 / 14368000000LL;
    while (retrace_start_ns(n + 1) <= since) ++n;
    while (n > 0 && retrace_start_ns(n) > since) --n;
    return n;
}

retrace_wait retrace_clock::wait() {
    const std::int64_t now = clock_.now_ns();
    const std::int64_t current = retrace_at(now);
    // A retrace in progress that no earlier wait has returned in.
    if (current > last_returned_ && now < start_of(current) + retrace_length_ns) {
        last_returned_ = current;
        return {current, start_of(current), now};
    }
    // The later of the next retrace and the one after the last returned, so no index is handed out
    // twice.
    const std::int64_t next = current + 1 > last_returned_ + 1 ? current + 1 : last_returned_ + 1;
    const std::int64_t target = start_of(next);
    wait_until_ns(clock_, target, spin_margin_);
    last_returned_ = next;
    return {next, target, clock_.now_ns()};
}

}  // namespace platform::live
