// The timing of the display's 320x200 mode: a 25.175 MHz pixel clock and
// 800 x 449 pixel times a frame, so 70.086 vertical retraces a second.
// Every back end and tool counts retraces with these functions.
#pragma once

#include <cstdint>

namespace platform {

// Retrace n starts at n * 359200 / 25175000 s = n * 14368000000 / 1007 ns.
constexpr std::int64_t retrace_start_ns(std::int64_t n) { return n * 14368000000LL / 1007; }
// The last retrace that has begun by time t (0 for t <= 0).
std::int64_t last_retrace_begun_by(std::int64_t t);
// The first retrace that begins at or after time t: the frame in which
// what the show does at time t is first on screen.
std::int64_t first_retrace_at_or_after(std::int64_t t);
constexpr double retrace_rate_hz = 25175000.0 / 359200.0;  // 70.086...
// The retrace bit stays set for the two lines of vertical sync.
constexpr std::int64_t retrace_length_ns = 2 * 800 * 1000000000LL / 25175000;

}  // namespace platform
