/*
 * A ring with one writer and one reader: the writer moves written_ and publishes it in
 * written_at_, the output's thread moves read_, and each reads the other's counter with acquire.
 * Every fill records a hand-over in a 512-slot history under a sequence count, which heard_ns
 * reads back, retrying while the count is odd or changed, to turn output time into music time.
 */
#include "platform/player/ring_sound_sink.h"

#include <algorithm>
#include <cstring>

namespace platform::player {

namespace {
// Whole frames to nanoseconds, truncated: 480 frames at 48000 Hz give 10,000,000 ns.
std::int64_t frames_ns(std::int64_t frames, int rate) { return frames * 1'000'000'000LL / rate; }
}  // namespace

std::int64_t heard_position_ns(std::uint64_t handed, std::int64_t latency, std::int64_t last, std::int64_t elapsed_ns,
                               int rate) {
    // Example at 48000 Hz: handed 4800, latency 960, last 480 and 5 ms elapsed give 80 ms plus 5
    // ms, so 85 ms; 20 ms elapsed would stop at 10 ms.
    const std::int64_t played = std::clamp<std::int64_t>(elapsed_ns, 0, frames_ns(last, rate));
    const std::int64_t heard = frames_ns(static_cast<std::int64_t>(handed) - latency, rate) + played;
    return std::clamp<std::int64_t>(heard, 0, frames_ns(static_cast<std::int64_t>(handed), rate));
}

ring_sound_sink::ring_sound_sink(int rate, int channels, std::size_t capacity, std::int64_t latency_frames)
    : rate_(rate),
      channels_(channels),
      latency_(latency_frames),
      ring_(capacity * static_cast<std::size_t>(channels)),
      capacity_(capacity) {}

std::size_t ring_sound_sink::room(std::int64_t /*host_ns*/) {
    // write relies on never being given more than this room, which keeps written_ within capacity_
    // of read_.
    return capacity_ - static_cast<std::size_t>(written_ - read_.load(std::memory_order_acquire));
}

void ring_sound_sink::write(const std::int16_t* samples, std::size_t frames) {
    const std::size_t ch = static_cast<std::size_t>(channels_);
    // Copies in at most two pieces where the ring wraps: 10 frames at 4 from the end go as 4, then
    // 6.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t at = static_cast<std::size_t>(written_ % capacity_);
        const std::size_t n = std::min(frames - done, capacity_ - at);
        std::memcpy(&ring_[at * ch], samples + done * ch, n * ch * sizeof(std::int16_t));
        done += n;
        written_ += n;
    }
    // Released only after the copy, so fill never sees a count ahead of its samples.
    written_at_.store(written_, std::memory_order_release);
}

void ring_sound_sink::start(std::int64_t /*host_ns*/) { started_.store(true, std::memory_order_release); }

void ring_sound_sink::fill(std::int16_t* out, std::size_t frames, std::int64_t host_ns) {
    const std::size_t ch = static_cast<std::size_t>(channels_);
    std::uint64_t read = read_.load(std::memory_order_relaxed);
    std::size_t music = 0;
    // Before the start read_ does not move: all silence, none of it music.
    if (started()) {
        const std::uint64_t available = written_at_.load(std::memory_order_acquire) - read;
        music = static_cast<std::size_t>(std::min<std::uint64_t>(available, frames));
        for (std::size_t done = 0; done < music;) {
            const std::size_t at = static_cast<std::size_t>((read + done) % capacity_);
            const std::size_t n = std::min(music - done, capacity_ - at);
            std::memcpy(out + done * ch, &ring_[at * ch], n * ch * sizeof(std::int16_t));
            done += n;
        }
        // One underrun for each time the music runs dry, however long.
        const bool short_of_music = music < frames && !ended_.load(std::memory_order_acquire);
        // Counted only when music turns from enough to short, never after end(); starving_ belongs
        // to the output's thread alone.
        if (short_of_music && !starving_) underruns_.fetch_add(1, std::memory_order_relaxed);
        starving_ = short_of_music;
        read += music;
        read_.store(read, std::memory_order_release);
    }
    // Whatever music did not cover is silence.
    std::memset(out + music * ch, 0, (frames - music) * ch * sizeof(std::int16_t));
    if (started()) publish(frames, music, host_ns);
}

// The sequence goes odd, the slot n modulo history (the oldest) is filled, then it goes even with
// release; the music start is read_ less music because fill has already moved read_.
void ring_sound_sink::publish(std::uint64_t frames, std::uint64_t music, std::int64_t host_ns) {
    const std::uint64_t n = hand_overs_.load(std::memory_order_relaxed);
    hand_over& h = history_[n % history];
    const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    h.output.store(output_frames_, std::memory_order_relaxed);
    h.music.store(read_.load(std::memory_order_relaxed) - music, std::memory_order_relaxed);
    h.frames.store(frames, std::memory_order_relaxed);
    h.music_frames.store(music, std::memory_order_relaxed);
    h.time_ns.store(host_ns, std::memory_order_relaxed);
    hand_overs_.store(n + 1, std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
    // Moved after publishing, so each record's output is where its hand-over began.
    output_frames_ += frames;
}

std::int64_t ring_sound_sink::heard_ns(std::int64_t host_ns) {
    for (;;) {
        const std::uint32_t before = sequence_.load(std::memory_order_acquire);
        // An odd count means a publish is under way; the loop spins until it is even.
        if (before & 1) continue;  // the output's thread is between two stores
        const std::uint64_t count = hand_overs_.load(std::memory_order_relaxed);
        std::int64_t heard = 0;
        if (count > 0) {
            // Where the output is: the last hand-over, less what it holds.
            const hand_over& last = history_[(count - 1) % history];
            const auto handed =
                last.output.load(std::memory_order_relaxed) + last.frames.load(std::memory_order_relaxed);
            const std::int64_t at = heard_position_ns(
                handed, latency_, static_cast<std::int64_t>(last.frames.load(std::memory_order_relaxed)),
                host_ns - last.time_ns.load(std::memory_order_relaxed), rate_);
            // The hand-over that brought that frame, and its music.
            std::uint64_t k = count - 1;
            // Walks back to the newest hand-over that began at or before at, within the history:
            // with at 85 ms and hand-overs beginning at 80 and 90 ms, k stops at 80.
            while (k > 0 && count - k < history &&
                   frames_ns(static_cast<std::int64_t>(history_[k % history].output.load(std::memory_order_relaxed)),
                             rate_) > at)
                --k;
            const hand_over& h = history_[k % history];
            // Capped at that hand-over's music: 480 frames holding 240 of music, 7 ms in, give its
            // music start plus 5 ms, so silence adds nothing.
            const std::int64_t into =
                at - frames_ns(static_cast<std::int64_t>(h.output.load(std::memory_order_relaxed)), rate_);
            heard = frames_ns(static_cast<std::int64_t>(h.music.load(std::memory_order_relaxed)), rate_) +
                    std::clamp<std::int64_t>(
                        into, 0,
                        frames_ns(static_cast<std::int64_t>(h.music_frames.load(std::memory_order_relaxed)), rate_));
        }
        // The fence orders the slot reads before the recheck; an unchanged count means no publish
        // overlapped them.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before) return heard;
    }
}

}  // namespace platform::player
