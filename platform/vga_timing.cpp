#include "platform/vga_timing.h"

namespace platform {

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

}  // namespace platform
