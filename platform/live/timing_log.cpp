/*
 * Collects retrace and poll timings from the show's thread into a bounded buffer, which a writer
 * thread swaps out every 50 ms or on finish and prints relative to origin. Without a writer thread
 * each entry is written as it comes. Entries before start, or when the file failed to open, are
 * ignored; summary pairs stay in memory until finish writes them after the writer has stopped.
 */
#include "platform/live/timing_log.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

namespace platform::live {

namespace {
// A build without threads (the page's WebAssembly) writes each entry as it
// comes: its file lives in memory, so writing never waits for a disk.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool has_writer_thread = false;
#else
constexpr bool has_writer_thread = true;
#endif
}  // namespace

timing_log::timing_log(std::string path) : path_(std::move(path)) {}

timing_log::~timing_log() { finish(); }

void timing_log::start(std::int64_t origin_ns) {
    if (!enabled() || file_) return;
    origin_ = origin_ns;
    file_ = std::fopen(path_.c_str(), "w");
    if (!file_) return;
    std::fputs("# R retrace start_ns returned_ns | P time_ns heard_frame position row pass_end | S key value\n", file_);
    if (!has_writer_thread) return;
    pending_.reserve(capacity);
    writer_ = std::thread([this] { writer_loop(); });
}

void timing_log::push(const entry& e) {
    if (!file_) return;
    if (!has_writer_thread) {
        write_entries(&e, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The buffer never grows past capacity; a full one drops the entry, counted outside the
        // lock.
        if (pending_.size() < capacity) {
            pending_.push_back(e);
            return;
        }
    }
    ++dropped_;
}

void timing_log::retrace(std::int64_t index, std::int64_t start_ns, std::int64_t returned_ns) {
    push({'R', false, 0, 0, start_ns, returned_ns, index});
}

void timing_log::poll(std::int64_t t_ns, std::uint64_t heard_frame, int position, int row, bool pass_end, bool busy) {
    if (!file_) return;
    ++polls_;
    if (busy) {
        ++busy_polls_;
        const bool new_row = position != last_busy_position_ || row != last_busy_row_;
        // A busy poll on the same position and row is kept at most once a millisecond: with the
        // last kept at 5,000,000 ns, one at 5,400,000 is skipped and one at 6,000,000 kept.
        if (!new_row && last_busy_logged_ns_ >= 0 && t_ns < last_busy_logged_ns_ + 1000000) return;
        last_busy_logged_ns_ = t_ns;
        last_busy_position_ = position;
        last_busy_row_ = row;
    } else {
        // Resetting the position makes the next busy poll count as a new row, so it is logged.
        last_busy_position_ = -1;
    }
    push({'P', pass_end, position, row, t_ns, static_cast<std::int64_t>(heard_frame), 0});
}

void timing_log::summary(const std::string& key, double value) {
    if (enabled()) summary_.emplace_back(key, value);
}

void timing_log::writer_loop() {
    std::vector<entry> batch;
    batch.reserve(capacity);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Wakes on stop or after 50 ms; the swap hands pending_ the empty batch, so the show keeps
        // pushing while the file is written without the lock.
        wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
        batch.swap(pending_);
        const bool stop = stopping_;
        lock.unlock();
        write_entries(batch.data(), batch.size());
        batch.clear();
        lock.lock();
        // stop was read together with the swap, so anything pushed after it is drained by one more
        // pass before returning.
        if (stop && pending_.empty()) return;
    }
}

void timing_log::write_entries(const entry* entries, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const entry& e = entries[i];
        if (e.kind == 'R')
            std::fprintf(file_, "R %" PRId64 " %" PRId64 " %" PRId64 "\n", e.index, e.a - origin_, e.b - origin_);
        else
            std::fprintf(file_, "P %" PRId64 " %" PRIu64 " %d %d %d\n", e.a - origin_, static_cast<std::uint64_t>(e.b),
                         e.position, e.row, e.pass_end ? 1 : 0);
    }
    if (count > 0) std::fflush(file_);
}

void timing_log::finish() {
    if (!file_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The summary is written only after the join, so the writer no longer touches file_.
    if (writer_.joinable()) writer_.join();
    summary_.emplace_back("polls", static_cast<double>(polls_));
    summary_.emplace_back("busy_polls", static_cast<double>(busy_polls_));
    summary_.emplace_back("log_dropped_entries", static_cast<double>(dropped_));
    for (const auto& [key, value] : summary_) std::fprintf(file_, "S %s %.6f\n", key.c_str(), value);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace platform::live
