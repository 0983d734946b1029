// The pictures the show has drawn and the player has not yet put on
// screen, each stamped with the retrace from which the display shows it.
//
// The show offers a picture at every retrace; only one that differs from
// the last queued is kept. At each refresh of the host display the player
// takes the newest picture whose retrace has begun by then: older ones
// whose time passed unseen are dropped, never shown late.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace platform::player {

struct frame {
    std::int64_t retrace = 0;
    std::array<std::uint8_t, screen_size> indices{};
    std::array<std::uint8_t, 768> palette{};  // 8-bit red, green, blue: the DAC as shown
};

class frame_queue {
public:
    explicit frame_queue(std::size_t capacity = 48);

    // The show's side. Queues the picture shown from `retrace` on when it
    // differs from the last one queued; true when it did. Retraces must
    // not decrease. Offer nothing while full().
    bool offer(std::int64_t retrace, const std::uint8_t* indices, const std::uint8_t* palette);
    bool full() const { return count_ == slots_.size(); }
    std::size_t size() const { return count_; }
    // The retrace of the newest picture queued (-1 before the first).
    std::int64_t newest_retrace() const { return newest_; }

    // The player's side: the newest queued picture whose retrace is at or
    // before `retrace`, taken out of the queue with every older one; the
    // older ones count as dropped. Null when none is due: what is on
    // screen stays. The picture stays valid until the next call.
    const frame* take_due(std::int64_t retrace);
    std::uint64_t dropped() const { return dropped_; }

private:
    std::vector<frame> slots_;
    std::size_t head_ = 0, count_ = 0;  // oldest queued, how many
    frame taken_;
    bool any_offered_ = false;
    std::array<std::uint8_t, screen_size> last_indices_{};
    std::array<std::uint8_t, 768> last_palette_{};
    std::int64_t newest_ = -1;
    std::uint64_t dropped_ = 0;
};

}  // namespace platform::player
