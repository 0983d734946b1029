/*
 * Writes one timing line per refresh to a text file and, at finish, the collected summary pairs.
 * start must come first: it sets the origin that host times are counted from and opens the file
 * that refresh and finish test for. With an empty path, or before start, nothing is written,
 * though summary values are still collected.
 */
#include "platform/player/timing_log.h"

#include <cinttypes>

namespace platform::player {

timing_log::timing_log(std::string path) : path_(std::move(path)) {}

timing_log::~timing_log() { finish(); }

bool timing_log::start(std::int64_t origin_ns) {
    origin_ = origin_ns;
    // An empty path counts as success, so a disabled log is not an error.
    if (path_.empty()) return true;
    file_ = std::fopen(path_.c_str(), "w");
    if (!file_) return false;
    // A line at a time, so that the log can be read as the show goes.
    std::setvbuf(file_, nullptr, _IOLBF, 0);
    std::fputs("# F host_ms heard_ms retrace new dropped\n", file_);
    return true;
}

void timing_log::refresh(std::int64_t host_ns, const refresh_outcome& r) {
    if (!file_) return;
    // Host time is written in milliseconds from the origin; heard show time is absolute, also in
    // milliseconds.
    std::fprintf(file_, "F %.3f %.3f %" PRId64 " %d %" PRIu64 "\n", static_cast<double>(host_ns - origin_) / 1e6,
                 static_cast<double>(r.heard_show_ns) / 1e6, r.retrace, r.picture ? 1 : 0, r.dropped);
}

void timing_log::summary(const std::string& key, double value) { summary_.emplace_back(key, value); }

void timing_log::summarise(show_player& player) {
    auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    summary("refreshes", static_cast<double>(player.refreshes()));
    summary("pictures", static_cast<double>(player.pictures()));
    summary("dropped_pictures", static_cast<double>(player.dropped()));
    summary("lateness_p50_ms", ms(percentile(player.lateness_ns(), 50)));
    summary("lateness_p99_ms", ms(percentile(player.lateness_ns(), 99)));
    // The 100th percentile is the largest lateness, or 0 when nothing was shown.
    summary("lateness_max_ms", ms(percentile(player.lateness_ns(), 100)));
    summary("underruns", static_cast<double>(player.sound().underruns()));
}

void timing_log::finish() {
    // The null handle after the first call makes the destructor's call after an explicit finish do
    // nothing.
    if (!file_) return;
    for (const auto& [key, value] : summary_) std::fprintf(file_, "S %s %.6g\n", key.c_str(), value);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace platform::player
