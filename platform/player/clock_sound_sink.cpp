#include "platform/player/clock_sound_sink.h"

namespace platform::player {

clock_sound_sink::clock_sound_sink(int rate, int channels, std::size_t capacity)
    : rate_(rate), channels_(channels), capacity_(capacity) {}

std::size_t clock_sound_sink::room(std::int64_t host_ns) {
    const std::int64_t heard = heard_ns(host_ns);
    const auto heard_frames = static_cast<std::uint64_t>(heard * rate_ / 1'000'000'000LL);
    const std::uint64_t ahead = written_ - heard_frames;
    return ahead >= capacity_ ? 0 : static_cast<std::size_t>(capacity_ - ahead);
}

void clock_sound_sink::write(const std::int16_t* /*samples*/, std::size_t frames) {
    written_ += frames;
    if (starved_) {
        // What was written while starved is heard from now on.
        starved_ = false;
    }
}

void clock_sound_sink::start(std::int64_t host_ns) {
    origin_ = host_ns;
    started_ = true;
}

std::int64_t clock_sound_sink::heard_ns(std::int64_t host_ns) {
    if (!started_) return 0;
    const std::int64_t end = written_ns();
    const std::int64_t t = host_ns - origin_;
    if (t <= end) return t < 0 ? 0 : t;
    // Past what was written: the clock stops there, and restarts from
    // there once more comes.
    if (!ended_ && !starved_) ++underruns_;
    starved_ = true;
    origin_ = host_ns - end;
    return end;
}

}  // namespace platform::player
