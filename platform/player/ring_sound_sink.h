// A sound sink for an output that pulls its buffers from a thread of its
// own (SDL's audio callback, or a test standing in for it).
//
// The music waits in a ring of samples: the show writes, the output's
// thread reads, neither ever waits for the other and nothing is
// allocated on the output's thread. At each hand-over the output's thread
// publishes how much music it has handed over and when; the frame heard
// at any moment is that count less what the output still holds (its
// latency), plus what it has played since, but never more than it was
// given. The output may have played silence between stretches of music
// (an underrun, the end): a short history of hand-overs says which music
// frame each frame it played was.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/player/sound_sink.h"

namespace platform::player {

// The output's position heard a moment `elapsed_ns` after a hand-over:
// `handed` frames have gone to the output, of which `latency` were still
// held at the hand-over; the output plays on from there, but never past
// the `last` frames that hand-over brought. In nanoseconds of output,
// within [0, handed].
std::int64_t heard_position_ns(std::uint64_t handed, std::int64_t latency, std::int64_t last, std::int64_t elapsed_ns,
                               int rate);

class ring_sound_sink : public sound_sink {
public:
    // capacity: the margin, in frames. latency: frames the output holds
    // right after a hand-over (its own buffer, and any queue behind it).
    ring_sound_sink(int rate, int channels, std::size_t capacity, std::int64_t latency_frames);

    std::size_t room(std::int64_t host_ns) override;
    void write(const std::int16_t* samples, std::size_t frames) override;
    void start(std::int64_t host_ns) override;
    bool started() const override { return started_.load(std::memory_order_acquire); }
    void end() override { ended_.store(true, std::memory_order_release); }
    std::int64_t heard_ns(std::int64_t host_ns) override;
    std::uint64_t underruns() const override { return underruns_.load(std::memory_order_relaxed); }
    int rate() const override { return rate_; }
    int channels() const override { return channels_; }

    // The output's thread: fills `frames` frames with the music written,
    // silence where there is none (before the start, or an underrun), and
    // counts them as handed over at host time `host_ns`.
    void fill(std::int16_t* out, std::size_t frames, std::int64_t host_ns);
    std::uint64_t handed() const { return read_.load(std::memory_order_acquire); }

    // Hand-overs remembered: enough for any latency the settings allow.
    static constexpr std::size_t history = 512;

private:
    void publish(std::uint64_t frames, std::uint64_t music, std::int64_t host_ns);

    int rate_, channels_;
    std::int64_t latency_;
    std::vector<std::int16_t> ring_;
    std::size_t capacity_;
    std::atomic<std::uint64_t> read_{0};        // frames taken by the output
    std::atomic<std::uint64_t> written_at_{0};  // frames written, for the output's thread
    std::atomic<bool> started_{false}, ended_{false};
    std::atomic<std::uint64_t> underruns_{0};

    // The hand-overs since the start, published under a sequence count:
    // where each began in the output and in the music, how many frames it
    // brought and how many of them were music.
    struct hand_over {
        std::atomic<std::uint64_t> output{0}, music{0}, frames{0}, music_frames{0};
        std::atomic<std::int64_t> time_ns{0};
    };
    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::uint64_t> hand_overs_{0};
    hand_over history_[history];
    std::uint64_t output_frames_ = 0;  // the output's thread's own count
    bool starving_ = false;            // its last buffer ran short of music
};

}  // namespace platform::player
