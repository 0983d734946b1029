/*
 * Reads CLOCK_MONOTONIC as one count of nanoseconds and sleeps to absolute times on it;
 * wait_until_ns sleeps through the bulk of a wait, then spins with relax() over the final margin.
 */
#include "platform/live/time_source.h"

#include <cerrno>
#include <ctime>

namespace platform::live {

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::int64_t steady_time_source::now_ns() { return monotonic_ns(); }

void steady_time_source::sleep_until_ns(std::int64_t t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t / 1000000000LL);
    ts.tv_nsec = static_cast<long>(t % 1000000000LL);
    // The deadline is absolute, so after a signal the same ts is passed again and the interruption
    // costs no drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void steady_time_source::relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void wait_until_ns(time_source& clock, std::int64_t t, std::int64_t margin_ns) {
    std::int64_t now = clock.now_ns();
    if (t - now > margin_ns) {
        clock.sleep_until_ns(t - margin_ns);
        now = clock.now_ns();
    }
    while (now < t) {
        clock.relax();
        now = clock.now_ns();
    }
}

}  // namespace platform::live
