#include "platform/player/refresh_schedule.h"

#include <cmath>

namespace platform::player {

refresh_schedule::refresh_schedule(double hz) {
    if (!(hz >= 1.0 && hz <= 1000.0)) hz = fallback_refresh_hz;
    period_ = static_cast<std::int64_t>(std::llround(1e9 / hz));
}

std::int64_t refresh_schedule::next_after(std::int64_t t) const {
    const std::int64_t since = t - phase_;
    // Floor division, for times before the phase as well.
    std::int64_t n = since / period_;
    if (since < 0 && since % period_ != 0) --n;
    return phase_ + (n + 1) * period_;
}

}  // namespace platform::player
