// Which row of the music each stretch of the audio belongs to, shared
// between the audio thread (which renders and notes the row starts) and
// the show thread (which asks what row a given frame belongs to).
//
// One writer, any number of readers, no lock: the writer never waits for
// a reader, and a reader never holds up the writer. Entries live in a ring
// of atomics; a reader that finds the writer has gone round the ring onto
// the entry it read tries again.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/music_player.h"

namespace platform::live {

class row_log {
public:
    // About two minutes of rows at the usual speeds; the show only ever
    // looks back by the output's latency.
    static constexpr std::uint64_t capacity = 1024;

    // Writer: the row `status` starts at rendered frame `frame`. Frames
    // must not decrease from one call to the next.
    void push(std::uint64_t frame, const music_status& status);

    // Reader: the row playing at `frame`: the last one that started at or
    // before it. Before the first entry, or older than the ring reaches,
    // the oldest row still held. A default status when empty.
    music_status status_at(std::uint64_t frame) const;

    std::uint64_t size() const { return head_.load(std::memory_order_acquire); }

    // Only while no writer runs.
    void clear() { head_.store(0, std::memory_order_release); }

private:
    struct entry {
        std::atomic<std::uint64_t> frame{0};
        std::atomic<std::int32_t> position{0}, pattern{0}, row{0}, sync{-1};
    };
    std::array<entry, capacity> ring_;
    std::atomic<std::uint64_t> head_{0};  // entries written so far
};

}  // namespace platform::live
