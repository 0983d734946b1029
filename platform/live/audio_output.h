// The sound output of the window: an SDL audio device that takes the
// show's music from a ring in its callback, or the silent output ("No
// Sound"), where what is heard is the monotonic clock. Either way the
// output is the player's sound sink (platform/player/sound_sink.h).
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/player/sound_sink.h"

namespace platform::live {

struct output_request {
    bool silent = false;
    std::string device;  // empty: SDL's default output
    int rate = 48000;
    int channels = 2;
    int bits = 16;
    double extra_latency_ms = 0;  // beyond SDL's buffer, when the driver queues more
};

// Frames per hand-over for a rate: a power of two near 10 ms.
int buffer_frames_for(int rate);

// What the device's thread did, for the timing log.
struct output_stats {
    std::uint64_t buffers = 0;
    std::int64_t max_gap_ns = 0;  // longest time between two hand-overs
};

class audio_output {
public:
    audio_output() = default;
    audio_output(const audio_output&) = delete;
    audio_output& operator=(const audio_output&) = delete;
    ~audio_output() { close(); }

    // Opens the output, paused, with room for `margin_ns` of music ahead
    // of what is heard. False with the kit's code on failure.
    bool open(const output_request& request, std::int64_t margin_ns, int* error);
    // Stops the device's thread and closes it.
    void close();

    // The sink the show's music goes to while the output is open.
    player::sound_sink& sink() { return *sink_; }
    bool silent() const { return silent_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int buffer_frames() const { return buffer_frames_; }
    std::int64_t latency_frames() const { return latency_frames_; }
    output_stats stats() const;

private:
    class device_sink;
    static void callback(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    std::unique_ptr<player::sound_sink> sink_;
    bool silent_ = false;
    int rate_ = 48000, channels_ = 2, bits_ = 16, buffer_frames_ = 512;
    std::int64_t latency_frames_ = 0;
    std::vector<std::int16_t> scratch_;  // 8-bit output is taken here first
    std::atomic<std::uint64_t> buffers_{0};
    std::atomic<std::int64_t> max_gap_ns_{0};
    std::int64_t previous_fill_ns_ = -1;
};

}  // namespace platform::live
