// The sound sink of a silent player ("No Sound"): the music is thrown
// away and what is heard is the monotonic clock since the start, as if a
// perfect output played it. Should the show fall behind, the clock waits
// for it at the end of what was written, as an output would fall silent,
// and that counts as an underrun.
#pragma once

#include "platform/player/sound_sink.h"

namespace platform::player {

class clock_sound_sink : public sound_sink {
public:
    // capacity: the margin, in frames.
    clock_sound_sink(int rate, int channels, std::size_t capacity);

    std::size_t room(std::int64_t host_ns) override;
    void write(const std::int16_t* samples, std::size_t frames) override;
    void start(std::int64_t host_ns) override;
    bool started() const override { return started_; }
    void end() override { ended_ = true; }
    std::int64_t heard_ns(std::int64_t host_ns) override;
    std::uint64_t underruns() const override { return underruns_; }
    int rate() const override { return rate_; }
    int channels() const override { return channels_; }

private:
    int rate_, channels_;
    std::size_t capacity_;
    bool started_ = false, ended_ = false, starved_ = false;
    std::int64_t origin_ = 0;  // host time at which music time 0 was heard
    std::uint64_t underruns_ = 0;
};

}  // namespace platform::player
