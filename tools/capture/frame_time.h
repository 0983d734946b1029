// Frames and times of the show's clock: which retrace began when (see the
// retraces of platform/virtual_backend.h), for every time show-capture
// accepts (up to max_time_seconds).
#pragma once

#include <cstdint>

namespace capture {

// Seconds of show time in whole nanoseconds (rounded).
std::int64_t seconds_to_ns(double seconds);

// The last retrace that has begun by time t (0 for t <= 0).
std::int64_t last_retrace_begun_by(std::int64_t t);

// The first retrace that begins at or after time t: the frame in which
// what the show does at time t is first on screen.
std::int64_t first_retrace_at_or_after(std::int64_t t);

}  // namespace capture
