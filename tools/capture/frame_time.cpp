#include "tools/capture/frame_time.h"

#include "platform/virtual_backend.h"

namespace capture {

using platform::retrace_start_ns;

std::int64_t seconds_to_ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9 + 0.5); }

std::int64_t last_retrace_begun_by(std::int64_t t) {
    if (t <= 0) return 0;
    // t * 1007 would overflow past 9.2e6 s; the quotient and remainder do not.
    constexpr std::int64_t period_num = 14368000000LL;
    std::int64_t n = t / period_num * 1007 + t % period_num * 1007 / period_num;
    while (retrace_start_ns(n + 1) <= t) ++n;
    while (n > 0 && retrace_start_ns(n) > t) --n;
    return n;
}

std::int64_t first_retrace_at_or_after(std::int64_t t) {
    if (t <= 0) return 0;
    const std::int64_t n = last_retrace_begun_by(t);
    return retrace_start_ns(n) == t ? n : n + 1;
}

}  // namespace capture
