// The real-time clock of the window: the machine's monotonic clock, and a
// sleep to a time on it.
#pragma once

#include <cstdint>

namespace platform::live {

// Nanoseconds on CLOCK_MONOTONIC, a clock that never jumps.
std::int64_t monotonic_ns();
// Gives the processor away until about t on that clock (an absolute-time
// sleep: no drift from late wake-ups); may come back a little late.
void sleep_until_ns(std::int64_t t);

}  // namespace platform::live
