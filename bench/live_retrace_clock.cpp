// How closely the live back end's retrace waits keep to the 70.086 Hz of
// the 320x200 mode on this machine, and what the waiting costs: the retrace
// clock alone, with a stand-in for a scene's drawing between the waits.
//
//   live_retrace_clock [SECONDS [MAX_WORK_MS [SPIN_MARGIN_US]]]
//
// Each frame "draws" for a pseudo-random time up to MAX_WORK_MS (default 8)
// and then waits for the retrace: it sleeps until SPIN_MARGIN_US (default
// the show's 250) before it, then waits precisely. A margin as long as a
// retrace makes the wait a pure spin, which shows what the machine itself
// allows. Prints the intervals between waits that
// returned in consecutive retraces, how late the waits returned, and the
// processor time used.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/live/retrace_clock.h"
#include "platform/virtual_backend.h"

namespace {
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
double at(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p / 100 * static_cast<double>(v.size())))];
}
}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const double max_work_ms = argc > 2 ? std::atof(argv[2]) : 8.0;
    const std::int64_t margin_ns =
        argc > 3 ? static_cast<std::int64_t>(std::atof(argv[3]) * 1000) : platform::live::default_spin_margin_ns;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // as the show does
    platform::live::steady_time_source clock;
    platform::live::retrace_clock retraces(clock, margin_ns);
    std::vector<platform::live::retrace_wait> waits;
    waits.reserve(static_cast<std::size_t>(seconds * 80));
    const double cpu_start = cpu_seconds();
    const std::int64_t end = clock.now_ns() + static_cast<std::int64_t>(seconds * 1e9);
    std::uint32_t x = 1;
    while (clock.now_ns() < end) {
        x = x * 1103515245u + 12345u;
        const std::int64_t work = static_cast<std::int64_t>((x >> 8) % 1000 * max_work_ms * 1000);
        const std::int64_t until = clock.now_ns() + work;
        while (clock.now_ns() < until) {
        }
        waits.push_back(retraces.wait());
    }
    const double cpu = cpu_seconds() - cpu_start;
    std::vector<double> intervals, late;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        late.push_back(static_cast<double>(waits[i].returned_ns - waits[i].start_ns) / 1e6);
        if (i > 0 && waits[i].retrace == waits[i - 1].retrace + 1)
            intervals.push_back(static_cast<double>(waits[i].returned_ns - waits[i - 1].returned_ns) / 1e6);
    }
    double mean = 0, sd = 0;
    for (double v : intervals) mean += v;
    mean /= static_cast<double>(intervals.size());
    for (double v : intervals) sd += (v - mean) * (v - mean);
    sd = std::sqrt(sd / static_cast<double>(intervals.size()));
    const double ideal = 14368000000.0 / 1007 / 1e6;
    const auto within = std::count_if(intervals.begin(), intervals.end(), [&](double v) { return std::abs(v - ideal) <= 1.0; });
    std::printf("%zu waits over %.1f s, %zu intervals between consecutive retraces\n", waits.size(), seconds,
                intervals.size());
    std::printf("interval: mean %.4f ms (mode 13h %.4f), sd %.4f ms, %.2f%% within +-1 ms, max %.3f ms\n", mean, ideal,
                sd, 100.0 * static_cast<double>(within) / static_cast<double>(intervals.size()),
                *std::max_element(intervals.begin(), intervals.end()));
    std::printf("returned after the retrace began: median %.0f us, p99 %.0f us, max %.3f ms\n", at(late, 50) * 1000,
                at(late, 99) * 1000, at(late, 100));
    std::printf("processor time: %.2f s over %.1f s, of which drawing stand-in about %.1f%%; waiting %.2f%% of a core\n",
                cpu, seconds, 100 * max_work_ms / 2 / ideal,
                100 * (cpu - seconds * (max_work_ms / 2) / ideal) / seconds);
    return 0;
}
