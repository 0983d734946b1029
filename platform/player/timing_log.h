// The timings of one run of a player, for the measuring scripts in
// bench/: one line for each refresh of the host display, and a summary.
//
//   F host_ms heard_ms retrace new dropped
//     host_ms   when the refresh reached the screen, from the log's origin
//     heard_ms  the show time heard then
//     retrace   the retrace whose picture is on screen after it
//     new       1 when the refresh put a new picture on screen
//     dropped   pictures whose time passed unseen at this refresh
//   S key value
//
// A refresh comes at most a few hundred times a second, so the lines go
// straight to a buffered file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/player/show_player.h"

namespace platform::player {

class timing_log {
public:
    // Empty path: nothing is kept.
    explicit timing_log(std::string path = {});
    ~timing_log();
    timing_log(const timing_log&) = delete;
    timing_log& operator=(const timing_log&) = delete;

    bool enabled() const { return file_ != nullptr; }
    // Opens the file; host times are written counted from origin_ns.
    // False when it cannot be written.
    bool start(std::int64_t origin_ns);
    void refresh(std::int64_t host_ns, const refresh_outcome& r);
    void summary(const std::string& key, double value);
    // The player's own figures: refreshes, pictures, drops, lateness
    // percentiles and underruns.
    void summarise(show_player& player);
    // Writes the summary and closes the file; once.
    void finish();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::int64_t origin_ = 0;
    std::vector<std::pair<std::string, double>> summary_;
};

}  // namespace platform::player
