/*
 * The audio thread's fill renders the player in chunks, logs each row change against a running
 * frame count, and publishes that count with its clock time under a sequence counter. The show
 * thread's heard reads that pair without locking, turns it into the frame now leaving the speaker
 * through heard_frame, and looks that frame up in the row log. reset must run before any fill,
 * because it sizes the scratch buffer and restarts the log and all counters.
 */
#include "platform/live/audio_feed.h"

#include <algorithm>
#include <cstring>

namespace platform::live {

// Worked example at 48000 Hz with handed 10240, latency 512 and buffer 512. After 5 ms, played is
// 5e6*48000/1e9 = 240, so the frame is 10240-512+240 = 9968. After 20 ms, played caps at 512 and
// the frame is 10240. The result never exceeds handed, and it is 0 while latency still exceeds
// what was handed.
std::uint64_t heard_frame(std::uint64_t handed, std::int64_t latency, std::int64_t buffer, std::int64_t elapsed_ns,
                          int rate) {
    std::int64_t played = 0;
    if (elapsed_ns > 0) {
        // Past one buffer's time the output has nothing more to play.
        const std::int64_t capped = std::min<std::int64_t>(elapsed_ns, 10'000'000'000LL);
        played = std::min<std::int64_t>(capped * rate / 1'000'000'000LL, buffer);
    }
    const std::int64_t frame = static_cast<std::int64_t>(handed) - latency + played;
    if (frame <= 0) return 0;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(frame), handed);
}

namespace {
void store_max(std::atomic<std::int64_t>& target, std::int64_t value) {
    // Only the audio thread writes, so a plain compare is enough.
    if (value > target.load(std::memory_order_relaxed)) target.store(value, std::memory_order_relaxed);
}

bool same_row(const music_status& a, const music_status& b) {
    return a.position == b.position && a.pattern == b.pattern && a.row == b.row;
}
}  // namespace

void audio_feed::reset(const feed_format& format, music_player* player) {
    format_ = format;
    player_ = player;
    // scratch_ holds one chunk of interleaved 16-bit samples. With no player it is sized for a
    // single frame, since silence is written straight into out.
    const int chunk = player ? player->chunk_frames() : 1;
    scratch_.assign(static_cast<std::size_t>(std::max(chunk, 1) * std::max(format.channels, 1)), 0);
    rows_.clear();
    handed_ = 0;
    last_row_ = {};
    // The row at frame 0 is logged up front, so a lookup made before the first row change still
    // finds a row.
    if (player) {
        last_row_ = player->status();
        rows_.push(0, last_row_);
    }
    // The value -1 marks that no fill has happened yet, so the first fill records no gap.
    previous_fill_ns_ = -1;
    buffers_.store(0, std::memory_order_relaxed);
    max_render_ns_.store(0, std::memory_order_relaxed);
    total_render_ns_.store(0, std::memory_order_relaxed);
    max_gap_ns_.store(0, std::memory_order_relaxed);
    late_buffers_.store(0, std::memory_order_relaxed);
    // Publishing 0 frames makes heard_frame_at answer 0 until the first fill.
    publish(0, 0);
}

void audio_feed::fill(void* out, std::size_t frames, std::int64_t now_ns) {
    if (previous_fill_ns_ >= 0) store_max(max_gap_ns_, now_ns - previous_fill_ns_);
    previous_fill_ns_ = now_ns;
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    if (!player_) {
        // Silence is 0x80 for unsigned 8-bit samples and 0 for signed 16-bit samples.
        std::memset(out, format_.bits == 8 ? 0x80 : 0, frames * channels * (format_.bits == 8 ? 1 : 2));
        handed_ += frames;
    } else {
        const std::size_t chunk = static_cast<std::size_t>(player_->chunk_frames());
        std::size_t done = 0;
        while (done < frames) {
            // Rendering at most one chunk at a time bounds how late a row change can be stamped,
            // and keeps 8-bit rendering within scratch_.
            const std::size_t n = std::min(frames - done, chunk);
            if (format_.bits == 8) {
                player_->render(scratch_.data(), n);
                auto* bytes = static_cast<std::uint8_t*>(out) + done * channels;
                for (std::size_t i = 0; i < n * channels; ++i)
                    bytes[i] = static_cast<std::uint8_t>((scratch_[i] >> 8) + 128);
            } else {
                player_->render(static_cast<std::int16_t*>(out) + done * channels, n);
            }
            done += n;
            handed_ += n;
            const music_status now_playing = player_->status();
            if (!same_row(now_playing, last_row_)) {
                // The row change is stamped at handed_ after the whole chunk, so it takes effect
                // from the first frame not yet rendered.
                rows_.push(handed_, now_playing);
                last_row_ = now_playing;
            }
        }
    }
    buffers_.fetch_add(1, std::memory_order_relaxed);
    publish(handed_, now_ns);
}

void audio_feed::note_render_time(std::int64_t ns) {
    store_max(max_render_ns_, ns);
    total_render_ns_.fetch_add(ns, std::memory_order_relaxed);
    // This is how long one buffer lasts: 512 frames at 48000 Hz is 10,666,666 ns, and any render
    // that took longer counts as late.
    const std::int64_t lasts = static_cast<std::int64_t>(format_.buffer_frames) * 1'000'000'000LL / format_.rate;
    if (ns > lasts) late_buffers_.fetch_add(1, std::memory_order_relaxed);
}

void audio_feed::publish(std::uint64_t frames, std::int64_t time_ns) {
    // Seqlock write: the count turns odd before the two stores and even after them. A reader that
    // sees the same even count before and after its reads has a matching pair.
    const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    published_frames_.store(frames, std::memory_order_relaxed);
    published_time_.store(time_ns, std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
}

audio_feed::hand_over audio_feed::last_hand_over() const {
    for (;;) {
        const std::uint32_t before = sequence_.load(std::memory_order_acquire);
        // The reader spins rather than blocks, since the writer's two stores are short.
        if (before & 1) continue;  // the audio thread is half-way through two stores
        hand_over h{published_frames_.load(std::memory_order_relaxed), published_time_.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) return h;
    }
}

std::uint64_t audio_feed::heard_frame_at(std::int64_t now_ns) const {
    const hand_over h = last_hand_over();
    if (h.frames == 0) return 0;
    return heard_frame(h.frames, format_.latency_frames, format_.buffer_frames, now_ns - h.time_ns, format_.rate);
}

music_status audio_feed::heard(std::int64_t now_ns, std::uint64_t* frame) const {
    const std::uint64_t f = heard_frame_at(now_ns);
    if (frame) *frame = f;
    return rows_.status_at(f);
}

feed_stats audio_feed::stats() const {
    feed_stats s;
    s.buffers = buffers_.load(std::memory_order_relaxed);
    s.frames = last_hand_over().frames;
    s.max_render_ns = max_render_ns_.load(std::memory_order_relaxed);
    s.total_render_ns = total_render_ns_.load(std::memory_order_relaxed);
    s.max_gap_ns = max_gap_ns_.load(std::memory_order_relaxed);
    s.late_buffers = late_buffers_.load(std::memory_order_relaxed);
    return s;
}

}  // namespace platform::live
