// The timings of one live run, for the measuring scripts in bench/: when
// each retrace wait returned, what the polls of the music clock reported,
// and a summary.
//
// The show only hands entries to a buffer of fixed size; a thread of the
// log's own writes them to the file as the show goes on, so logging never
// makes the show wait for the disk and never grows with the run. Should
// the buffer be full (the disk far behind), entries are dropped and
// counted. Of a busy wait's polls, only those that read a new row or come
// a millisecond after the last one kept are logged; the summary counts them
// all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::live {

class timing_log {
public:
    // Empty path: nothing is kept.
    explicit timing_log(std::string path = {});
    ~timing_log();
    timing_log(const timing_log&) = delete;
    timing_log& operator=(const timing_log&) = delete;

    bool enabled() const { return !path_.empty(); }

    // Opens the file and starts writing; times are written counted from
    // origin_ns. Nothing is kept before.
    void start(std::int64_t origin_ns);

    // Times are clock times in nanoseconds.
    void retrace(std::int64_t index, std::int64_t start_ns, std::int64_t returned_ns);
    void poll(std::int64_t t_ns, std::uint64_t heard_frame, int position, int row, bool pass_end, bool busy);
    void summary(const std::string& key, double value);

    // Writes what is left and the summary, and closes the file; once.
    void finish();

    // Entries the buffer holds at most.
    static constexpr std::size_t capacity = 1 << 14;

private:
    struct entry {
        char kind;  // 'R' or 'P'
        bool pass_end;
        int position, row;
        std::int64_t a, b;     // R: start_ns, returned_ns; P: t_ns, heard_frame
        std::int64_t index;    // R: retrace index
    };
    void push(const entry& e);
    void writer_loop();
    void write_entries(const entry* entries, std::size_t count);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::int64_t origin_ = 0;
    std::vector<std::pair<std::string, double>> summary_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<entry> pending_;  // filled by the show, emptied by the writer
    bool stopping_ = false;
    std::thread writer_;

    // The show's own bookkeeping, on its thread.
    std::uint64_t polls_ = 0, busy_polls_ = 0, dropped_ = 0;
    std::int64_t last_busy_logged_ns_ = -1;
    int last_busy_position_ = -1, last_busy_row_ = -1;
};

}  // namespace platform::live
