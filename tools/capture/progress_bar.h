// A one-line progress bar on standard error for long captures.
#pragma once

#include <chrono>
#include <cstdint>

namespace capture {

class progress_bar {
public:
    // total_ns: show time the capture will cover.
    explicit progress_bar(std::int64_t total_ns) : total_ns_(total_ns), started_(clock::now()), last_draw_(started_) {}
    // Redraws at most ten times a second.
    void update(std::int64_t done_ns, std::int64_t frames);
    // The last line: complete, or where it stopped.
    void finish(std::int64_t done_ns, std::int64_t frames, bool complete);

private:
    using clock = std::chrono::steady_clock;
    void draw(std::int64_t done_ns, std::int64_t frames, bool last);
    std::int64_t total_ns_;
    clock::time_point started_, last_draw_;
    bool drawn_ = false;  // nothing to finish when the run ended at once
};

}  // namespace capture
