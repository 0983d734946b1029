/*
 * Converts seconds to nanoseconds, adding half before truncating, which rounds non-negative values
 * to the nearest nanosecond.
 */
#include "tools/capture/frame_time.h"

namespace capture {

std::int64_t seconds_to_ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9 + 0.5); }

}  // namespace capture
