// Seconds of show time as show-capture reads them, on the show's clock of
// whole nanoseconds (platform/virtual_backend.h has the retraces).
#pragma once

#include <cstdint>

namespace capture {

// Seconds of show time in whole nanoseconds (rounded).
std::int64_t seconds_to_ns(double seconds);

}  // namespace capture
