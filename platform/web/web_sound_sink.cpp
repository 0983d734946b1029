/*
 * Buffers the show's 16-bit samples as floats and sends them to the page in chunks. write converts
 * and counts frames, flushing once a chunk's worth is pending; start flushes and tells the page to
 * play; end flushes and ends, once. The heard position comes from the page's clock, capped at what
 * was written, and room is what is left of the capacity ahead of it.
 */
#include "platform/web/web_sound_sink.h"

#include <algorithm>

#include "platform/web/web_imports.h"

namespace platform::web {

float output_sample(std::int16_t s, int bits) {
    // 8-bit: only the top byte reaches the speaker.
    if (bits == 8) return static_cast<float>(s >> 8) / 128.0f;
    return static_cast<float>(s) / 32768.0f;
}

web_sound_sink::web_sound_sink(int rate, int channels, int bits, std::size_t capacity)
    : rate_(rate), channels_(channels), bits_(bits), capacity_(capacity) {
    // Room for one chunk, so pushing up to a flush does not reallocate.
    pending_.reserve(chunk_frames * static_cast<std::size_t>(channels_));
}

std::uint64_t web_sound_sink::heard_frames(std::int64_t host_ns) {
    // Before start, nothing counts as heard.
    if (!started_) return 0;
    const double f = web_audio_heard_frames(static_cast<double>(host_ns) / 1e6);
    if (f <= 0) return 0;
    // Capped at written_, so the unsigned difference in room never wraps.
    return std::min(static_cast<std::uint64_t>(f), written_);
}

std::size_t web_sound_sink::room(std::int64_t host_ns) {
    const std::uint64_t ahead = written_ - heard_frames(host_ns);
    // A capacity of 48000 with 50000 frames ahead leaves no room.
    return ahead >= capacity_ ? 0 : static_cast<std::size_t>(capacity_ - ahead);
}

void web_sound_sink::write(const std::int16_t* samples, std::size_t frames) {
    const std::size_t n = frames * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < n; ++i) pending_.push_back(output_sample(samples[i], bits_));
    written_ += frames;
    // A flush comes once pending reaches chunk_frames frames, so one large write can send a bigger
    // chunk.
    if (pending_.size() >= chunk_frames * static_cast<std::size_t>(channels_)) flush();
}

void web_sound_sink::flush() {
    if (pending_.empty()) return;
    web_audio_push(pending_.data(), static_cast<int>(pending_.size() / static_cast<std::size_t>(channels_)));
    pending_.clear();
    ++chunks_;
}

void web_sound_sink::start(std::int64_t /*host_ns*/) {
    flush();
    web_audio_play();
    started_ = true;
}

void web_sound_sink::end() {
    if (ended_) return;
    flush();
    web_audio_end();
    ended_ = true;
}

std::int64_t web_sound_sink::heard_ns(std::int64_t host_ns) {
    // frames * 1e9 / rate: 24000 frames at 48000 Hz are 500000000 ns.
    return static_cast<std::int64_t>(heard_frames(host_ns) * 1'000'000'000ULL / static_cast<std::uint64_t>(rate_));
}

std::uint64_t web_sound_sink::underruns() const { return static_cast<std::uint64_t>(web_audio_underruns()); }

}  // namespace platform::web
