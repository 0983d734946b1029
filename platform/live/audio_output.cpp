#include "platform/live/audio_output.h"

#include <cmath>

#include "platform/live/audio_devices.h"
#include "platform/live/time_source.h"
#include "platform/platform.h"

namespace platform::live {

int buffer_frames_for(int rate) {
    int frames = 64;
    while (frames * 2 <= rate / 100 + rate / 300) frames *= 2;
    return frames;
}

bool audio_output::open(const output_request& request, int* error) {
    close();
    if (request.rate < 8000 || request.rate > 192000 || (request.channels != 1 && request.channels != 2) ||
        (request.bits != 8 && request.bits != 16)) {
        *error = kit_unsupported_output_mode;
        return false;
    }
    format_ = feed_format{};
    format_.rate = request.rate;
    format_.channels = request.channels;
    format_.bits = request.bits;
    format_.buffer_frames = buffer_frames_for(request.rate);
    const int extra = static_cast<int>(std::lround(request.extra_latency_ms * request.rate / 1000.0));

    if (request.silent) {
        format_.latency_frames = format_.buffer_frames + extra;
        silent_buffer_.assign(static_cast<std::size_t>(format_.buffer_frames * format_.channels * format_.bits / 8), 0);
        silent_open_ = true;
        feed_.reset(format_, nullptr);
        return true;
    }

    SDL_AudioSpec want{};
    want.freq = request.rate;
    want.format = request.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(request.channels);
    want.samples = static_cast<Uint16>(format_.buffer_frames);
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
    format_.buffer_frames = got.samples;
    // Right after a hand-over the output holds the buffer just filled.
    format_.latency_frames = got.samples + extra;
    feed_.reset(format_, nullptr);
    return true;
}

void audio_output::close() {
    stop();
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for the audio thread to end
        device_ = 0;
    }
    silent_open_ = false;
}

void audio_output::start(music_player* player) {
    stop();
    playing_ = device_ != 0 || silent_open_;
    if (device_ != 0) {
        SDL_LockAudioDevice(device_);
        feed_.reset(format_, player);
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
    } else if (silent_open_) {
        feed_.reset(format_, player);
        silent_running_.store(true);
        silent_thread_ = std::thread(&audio_output::silent_loop, this);
    }
}

void audio_output::stop() {
    const bool was_playing = playing_;
    playing_ = false;
    if (device_ != 0) {
        SDL_PauseAudioDevice(device_, 1);
        // Once the lock is ours no callback runs, and none will see the player again.
        SDL_LockAudioDevice(device_);
        if (was_playing) last_stats_ = feed_.stats();
        feed_.reset(format_, nullptr);
        SDL_UnlockAudioDevice(device_);
    }
    if (silent_thread_.joinable()) {
        silent_running_.store(false);
        silent_thread_.join();
        if (was_playing) last_stats_ = feed_.stats();
        feed_.reset(format_, nullptr);
    }
}

void audio_output::callback(void* self, Uint8* stream, int length) {
    auto* out = static_cast<audio_output*>(self);
    const std::int64_t start = monotonic_ns();
    const int frame_bytes = out->format_.channels * out->format_.bits / 8;
    out->feed_.fill(stream, static_cast<std::size_t>(length / frame_bytes), start);
    out->feed_.note_render_time(monotonic_ns() - start);
}

void audio_output::silent_loop() {
    // Hands a buffer over every buffer's time, like a sound card would.
    steady_time_source clock;
    const std::int64_t start = clock.now_ns();
    std::uint64_t buffers = 0;
    while (silent_running_.load(std::memory_order_relaxed)) {
        const std::int64_t t = clock.now_ns();
        feed_.fill(silent_buffer_.data(), static_cast<std::size_t>(format_.buffer_frames), t);
        feed_.note_render_time(clock.now_ns() - t);
        ++buffers;
        // Exact on average: the n-th hand-over is due n buffers after the start.
        clock.sleep_until_ns(start + static_cast<std::int64_t>(buffers * static_cast<std::uint64_t>(format_.buffer_frames) *
                                                               1'000'000'000ULL / static_cast<std::uint64_t>(format_.rate)));
    }
}

}  // namespace platform::live
