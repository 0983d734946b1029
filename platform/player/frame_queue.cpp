/*
 * Keeps a fixed ring of picture slots: offer appends at head_ plus count_ after comparing with its
 * own copy of the last queued picture, and take_due consumes from head_, copying the newest due
 * picture into taken_ so that it outlives its slot.
 */
#include "platform/player/frame_queue.h"

#include <cstring>

namespace platform::player {

// A capacity of zero becomes one, so the modulo by slots_.size() never divides by zero.
frame_queue::frame_queue(std::size_t capacity) : slots_(capacity < 1 ? 1 : capacity) {}

bool frame_queue::offer(std::int64_t retrace, const std::uint8_t* indices, const std::uint8_t* palette) {
    // A repeat is refused before fullness is checked, so it costs no slot; the comparison uses
    // copies, since the caller's buffers may change after the call.
    if (any_offered_ && std::memcmp(last_indices_.data(), indices, last_indices_.size()) == 0 &&
        std::memcmp(last_palette_.data(), palette, last_palette_.size()) == 0)
        return false;
    if (full()) return false;
    std::memcpy(last_indices_.data(), indices, last_indices_.size());
    std::memcpy(last_palette_.data(), palette, last_palette_.size());
    any_offered_ = true;
    frame& f = slots_[(head_ + count_) % slots_.size()];
    f.retrace = retrace;
    f.indices = last_indices_;
    f.palette = last_palette_;
    ++count_;
    newest_ = retrace;
    return true;
}

const frame* frame_queue::take_due(std::int64_t retrace) {
    // Example: with retraces 3, 5 and 9 queued and retrace 6, due is 2; the picture of 3 counts as
    // dropped and that of 5 is returned.
    std::size_t due = 0;
    while (due < count_ && slots_[(head_ + due) % slots_.size()].retrace <= retrace) ++due;
    if (due == 0) return nullptr;
    dropped_ += due - 1;
    taken_ = slots_[(head_ + due - 1) % slots_.size()];
    head_ = (head_ + due) % slots_.size();
    count_ -= due;
    return &taken_;
}

}  // namespace platform::player
