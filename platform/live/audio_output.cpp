#include "platform/live/audio_output.h"

#include <cmath>
#include <cstring>

#include "platform/live/audio_devices.h"
#include "platform/live/monotonic_clock.h"
#include "platform/platform.h"
#include "platform/player/clock_sound_sink.h"
#include "platform/player/ring_sound_sink.h"

namespace platform::live {

int buffer_frames_for(int rate) {
    int frames = 64;
    while (frames * 2 <= rate / 100 + rate / 300) frames *= 2;
    return frames;
}

// The ring the callback reads, which starts the device when the player
// starts it.
class audio_output::device_sink final : public player::ring_sound_sink {
public:
    device_sink(SDL_AudioDeviceID device, int rate, int channels, std::size_t capacity, std::int64_t latency)
        : ring_sound_sink(rate, channels, capacity, latency), device_(device) {}
    void start(std::int64_t host_ns) override {
        ring_sound_sink::start(host_ns);
        SDL_PauseAudioDevice(device_, 0);
    }

private:
    SDL_AudioDeviceID device_;
};

bool audio_output::open(const output_request& request, std::int64_t margin_ns, int* error) {
    close();
    if (request.rate < 8000 || request.rate > 192000 || (request.channels != 1 && request.channels != 2) ||
        (request.bits != 8 && request.bits != 16)) {
        *error = kit_unsupported_output_mode;
        return false;
    }
    rate_ = request.rate;
    channels_ = request.channels;
    bits_ = request.bits;
    buffer_frames_ = buffer_frames_for(request.rate);
    const auto margin = static_cast<std::size_t>(margin_ns * request.rate / 1'000'000'000LL);
    const int extra = static_cast<int>(std::lround(request.extra_latency_ms * request.rate / 1000.0));
    buffers_.store(0);
    max_gap_ns_.store(0);
    previous_fill_ns_ = -1;

    if (request.silent) {
        silent_ = true;
        latency_frames_ = 0;
        sink_ = std::make_unique<player::clock_sound_sink>(rate_, channels_, margin);
        return true;
    }

    SDL_AudioSpec want{};
    want.freq = request.rate;
    want.format = request.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(request.channels);
    want.samples = static_cast<Uint16>(buffer_frames_);
    want.callback = &audio_output::callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    // No changes allowed: SDL converts to whatever the hardware takes, so
    // the callback always sees the format asked for.
    device_ = SDL_OpenAudioDevice(request.device.empty() ? nullptr : request.device.c_str(), 0, &want, &got, 0);
    if (device_ == 0) {
        *error = kit_code_for_device_error(SDL_GetError());
        return false;
    }
    buffer_frames_ = got.samples;
    // Right after a hand-over the output holds the buffer just filled.
    latency_frames_ = got.samples + extra;
    scratch_.assign(static_cast<std::size_t>(got.samples) * static_cast<std::size_t>(channels_), 0);
    // The device is paused until the player starts the sink; no callback
    // runs before this is all in place.
    sink_ = std::make_unique<device_sink>(device_, rate_, channels_, margin, latency_frames_);
    return true;
}

void audio_output::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the callback to end
        device_ = 0;
    }
    sink_.reset();
    silent_ = false;
}

output_stats audio_output::stats() const { return {buffers_.load(), max_gap_ns_.load()}; }

void audio_output::callback(void* self, Uint8* stream, int length) {
    auto* out = static_cast<audio_output*>(self);
    const std::int64_t now = monotonic_ns();
    if (out->previous_fill_ns_ >= 0 && now - out->previous_fill_ns_ > out->max_gap_ns_.load(std::memory_order_relaxed))
        out->max_gap_ns_.store(now - out->previous_fill_ns_, std::memory_order_relaxed);
    out->previous_fill_ns_ = now;
    out->buffers_.fetch_add(1, std::memory_order_relaxed);
    auto& ring = static_cast<device_sink&>(*out->sink_);
    const std::size_t frame_bytes = static_cast<std::size_t>(out->channels_ * out->bits_ / 8);
    const std::size_t frames = static_cast<std::size_t>(length) / frame_bytes;
    if (out->bits_ == 16) {
        ring.fill(reinterpret_cast<std::int16_t*>(stream), frames, now);
        return;
    }
    // 8-bit unsigned: the top byte of each sample, offset by half the range.
    const std::size_t samples = frames * static_cast<std::size_t>(out->channels_);
    if (samples > out->scratch_.size()) {  // SDL keeps to the buffer it gave at open
        std::memset(stream, 0x80, static_cast<std::size_t>(length));
        return;
    }
    ring.fill(out->scratch_.data(), frames, now);
    for (std::size_t i = 0; i < samples; ++i) stream[i] = static_cast<Uint8>((out->scratch_[i] >> 8) + 128);
}

}  // namespace platform::live
