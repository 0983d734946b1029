#include "platform/live/timing_log.h"

#include <cinttypes>
#include <cstdio>

namespace platform::live {

void timing_log::write(std::int64_t origin_ns) {
    if (!enabled() || written_) return;
    written_ = true;
    std::FILE* f = std::fopen(path_.c_str(), "w");
    if (!f) return;
    std::fputs("# R retrace start_ns returned_ns | P time_ns heard_frame position row pass_end | S key value\n", f);
    for (const auto& r : retraces_)
        std::fprintf(f, "R %" PRId64 " %" PRId64 " %" PRId64 "\n", r.index, r.start_ns - origin_ns,
                     r.returned_ns - origin_ns);
    for (const auto& p : polls_)
        std::fprintf(f, "P %" PRId64 " %" PRIu64 " %d %d %d\n", p.t_ns - origin_ns, p.heard_frame, p.position, p.row,
                     p.pass_end ? 1 : 0);
    for (const auto& [key, value] : summary_) std::fprintf(f, "S %s %.6f\n", key.c_str(), value);
    std::fclose(f);
}

}  // namespace platform::live
