#include "platform/live/row_log.h"

namespace platform::live {

void row_log::push(std::uint64_t frame, const music_status& status) {
    const std::uint64_t index = head_.load(std::memory_order_relaxed);
    // A reader that sees any of the stores below also sees a head that
    // tells it the slot was being reused (fence to fence).
    std::atomic_thread_fence(std::memory_order_release);
    entry& e = ring_[index % capacity];
    e.frame.store(frame, std::memory_order_relaxed);
    e.position.store(status.position, std::memory_order_relaxed);
    e.pattern.store(status.pattern, std::memory_order_relaxed);
    e.row.store(status.row, std::memory_order_relaxed);
    e.sync.store(status.sync, std::memory_order_relaxed);
    head_.store(index + 1, std::memory_order_release);
}

music_status row_log::status_at(std::uint64_t frame) const {
    for (;;) {
        const std::uint64_t head = head_.load(std::memory_order_acquire);
        if (head == 0) return {};
        const std::uint64_t oldest = head > capacity ? head - capacity + 1 : 0;  // one slot kept free for the writer
        music_status found;
        std::uint64_t i = head;
        // Newest first: the show asks about frames a few milliseconds old.
        while (i > oldest) {
            --i;
            const entry& e = ring_[i % capacity];
            const std::uint64_t f = e.frame.load(std::memory_order_relaxed);
            found.position = e.position.load(std::memory_order_relaxed);
            found.pattern = e.pattern.load(std::memory_order_relaxed);
            found.row = e.row.load(std::memory_order_relaxed);
            found.sync = e.sync.load(std::memory_order_relaxed);
            if (f <= frame) break;
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        // The slot of index i is reused when the writer starts on index
        // i + capacity, which it does only once head has reached it.
        if (head_.load(std::memory_order_relaxed) < i + capacity) return found;
    }
}

}  // namespace platform::live
