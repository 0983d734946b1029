/*
 * Reads CLOCK_MONOTONIC as nanoseconds and sleeps to an absolute time on that clock.
 */
#include "platform/live/monotonic_clock.h"

#include <cerrno>
#include <ctime>

namespace platform::live {

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleep_until_ns(std::int64_t t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t / 1000000000LL);
    ts.tv_nsec = static_cast<long>(t % 1000000000LL);
    // Because the deadline is absolute, retrying after a signal cuts the sleep short waits only
    // for what remains.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace platform::live
