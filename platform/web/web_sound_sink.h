// The page's sound sink: the show's music goes to the AudioWorklet in
// float chunks, and what is heard comes back from the page, which reads
// it off the worklet's count of frames played (and the engine's output
// timestamps while they agree with that count).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/player/sound_sink.h"

namespace platform::web {

class web_sound_sink : public player::sound_sink {
public:
    // capacity: the margin, in frames. bits: 8 plays the music as an 8-bit
    // output would (the top byte of each sample).
    web_sound_sink(int rate, int channels, int bits, std::size_t capacity);

    std::size_t room(std::int64_t host_ns) override;
    void write(const std::int16_t* samples, std::size_t frames) override;
    void start(std::int64_t host_ns) override;
    bool started() const override { return started_; }
    void end() override;
    std::int64_t heard_ns(std::int64_t host_ns) override;
    std::uint64_t underruns() const override;
    int rate() const override { return rate_; }
    int channels() const override { return channels_; }

    // Sends what was written and not yet sent.
    void flush();
    std::uint64_t chunks() const { return chunks_; }

    // A chunk goes out when it holds this many frames, or at a flush.
    static constexpr std::size_t chunk_frames = 4096;

private:
    std::uint64_t heard_frames(std::int64_t host_ns);

    int rate_, channels_, bits_;
    std::size_t capacity_;
    bool started_ = false, ended_ = false;
    std::vector<float> pending_;
    std::uint64_t chunks_ = 0;
};

// One sample as the output plays it, from -1 to 1.
float output_sample(std::int16_t s, int bits);

}  // namespace platform::web
