// When the refreshes of the host display reach the screen: a fixed
// period (from the display mode), in phase with the last refresh seen (a
// present that waited for the vertical blank returned then).
#pragma once

#include <cstdint>

namespace platform::player {

// A display mode that names no refresh rate is taken for 60 Hz.
constexpr double fallback_refresh_hz = 60.0;

class refresh_schedule {
public:
    explicit refresh_schedule(double hz = fallback_refresh_hz);

    std::int64_t period_ns() const { return period_; }
    void saw_refresh(std::int64_t host_ns) { phase_ = host_ns; }
    // The first refresh after host time t.
    std::int64_t next_after(std::int64_t t) const;

private:
    std::int64_t period_;
    std::int64_t phase_ = 0;
};

}  // namespace platform::player
