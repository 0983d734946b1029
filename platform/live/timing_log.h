// The timings of one live run, for the measuring scripts in bench/: when
// each retrace wait returned, what each poll of the music clock reported,
// and a summary. Kept in memory while the show runs and written at the end,
// so logging never makes the show wait for the disk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::live {

class timing_log {
public:
    // Empty path: nothing is kept.
    explicit timing_log(std::string path = {}) : path_(std::move(path)) {
        if (enabled()) {
            retraces_.reserve(1 << 16);
            polls_.reserve(1 << 16);
        }
    }
    bool enabled() const { return !path_.empty(); }

    // Times are clock times in nanoseconds.
    void retrace(std::int64_t index, std::int64_t start_ns, std::int64_t returned_ns) {
        if (enabled()) retraces_.push_back({index, start_ns, returned_ns});
    }
    void poll(std::int64_t t_ns, std::uint64_t heard_frame, int position, int row, bool pass_end) {
        if (enabled()) polls_.push_back({t_ns, heard_frame, position, row, pass_end});
    }
    void summary(const std::string& key, double value) {
        if (enabled()) summary_.emplace_back(key, value);
    }

    // Writes everything, times counted from origin_ns; once.
    void write(std::int64_t origin_ns);

private:
    struct retrace_entry {
        std::int64_t index, start_ns, returned_ns;
    };
    struct poll_entry {
        std::int64_t t_ns;
        std::uint64_t heard_frame;
        int position, row;
        bool pass_end;
    };
    std::string path_;
    bool written_ = false;
    std::vector<retrace_entry> retraces_;
    std::vector<poll_entry> polls_;
    std::vector<std::pair<std::string, double>> summary_;
};

}  // namespace platform::live
