// What stands between the music player and the sound output: the audio
// thread asks it for buffers, the show thread asks it which row is heard.
//
// The audio thread renders the player in 1 ms pieces, notes every row
// start in a lock-free log and publishes how many frames it has handed to
// the output and when. The show thread takes the frames handed over, less
// those still queued in the output, reads the row at that frame from the
// log, and so reports the row whose sound is leaving the speaker. Neither
// side ever waits for the other; the audio thread never allocates.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/live/row_log.h"
#include "platform/music_player.h"

namespace platform::live {

// The frame whose sound leaves the output at a moment `elapsed_ns` after the
// last buffer was handed over: `handed` frames have gone to the output, of
// which `latency` were still queued at the hand-over; the output then plays
// on, but never past the `buffer` frames it takes between two hand-overs.
std::uint64_t heard_frame(std::uint64_t handed, std::int64_t latency, std::int64_t buffer, std::int64_t elapsed_ns,
                          int rate);

struct feed_format {
    int rate = 48000;
    int channels = 2;
    int bits = 16;               // 16: signed native-endian, 8: unsigned
    int buffer_frames = 512;     // what the output takes at each hand-over
    int latency_frames = 512;    // queued in the output right after a hand-over
};

// Counters of the audio thread, for the measurements.
struct feed_stats {
    std::uint64_t buffers = 0;
    std::uint64_t frames = 0;
    std::int64_t max_render_ns = 0;
    std::int64_t total_render_ns = 0;
    std::int64_t max_gap_ns = 0;       // longest time between two hand-overs
    std::uint64_t late_buffers = 0;    // rendering took longer than the buffer lasts
};

class audio_feed {
public:
    // Call while no audio thread runs: sets the format and the player
    // (null: silence), and forgets everything that was handed over.
    void reset(const feed_format& format, music_player* player);

    // The audio thread: fills `out` with `frames` frames of the format and
    // counts them as handed over at clock time `now_ns`.
    void fill(void* out, std::size_t frames, std::int64_t now_ns);
    // For the measurements: how long the fill of the buffer took.
    void note_render_time(std::int64_t ns);

    // The show thread: the row heard at clock time `now_ns`, and if asked
    // the frame it looked up.
    music_status heard(std::int64_t now_ns, std::uint64_t* frame = nullptr) const;
    std::uint64_t heard_frame_at(std::int64_t now_ns) const;
    // The row that was playing at a rendered frame.
    music_status row_at(std::uint64_t frame) const { return rows_.status_at(frame); }

    feed_stats stats() const;
    const feed_format& format() const { return format_; }

private:
    struct hand_over {
        std::uint64_t frames;
        std::int64_t time_ns;
    };
    void publish(std::uint64_t frames, std::int64_t time_ns);
    hand_over last_hand_over() const;

    feed_format format_;
    music_player* player_ = nullptr;
    std::vector<std::int16_t> scratch_;  // 8-bit output is rendered here first
    row_log rows_;
    music_status last_row_;
    std::uint64_t handed_ = 0;  // audio thread's own count

    // The last hand-over, published under a sequence count.
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::uint64_t> published_frames_{0};
    std::atomic<std::int64_t> published_time_{0};

    std::atomic<std::uint64_t> buffers_{0};
    std::atomic<std::int64_t> max_render_ns_{0}, total_render_ns_{0}, max_gap_ns_{0};
    std::atomic<std::uint64_t> late_buffers_{0};
    std::int64_t previous_fill_ns_ = -1;
};

}  // namespace platform::live
