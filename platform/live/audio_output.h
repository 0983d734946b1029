// The sound output of the live back end: an SDL audio device fed from its
// callback, or the silent output ("No Sound"), a thread that renders and
// discards the music on the same real-time clock so that the show's waits
// on the music still end.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/audio_feed.h"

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

class audio_output {
public:
    audio_output() = default;
    audio_output(const audio_output&) = delete;
    audio_output& operator=(const audio_output&) = delete;
    ~audio_output() { close(); }

    // Opens the output, paused. False with the kit's code on failure.
    bool open(const output_request& request, int* error);
    void close();
    bool is_open() const { return device_ != 0 || silent_open_; }

    // Plays the player from its start; stop takes it away again and
    // returns only when the audio thread no longer touches it.
    void start(music_player* player);
    void stop();

    music_status heard(std::int64_t now_ns, std::uint64_t* frame = nullptr) const { return feed_.heard(now_ns, frame); }
    const audio_feed& feed() const { return feed_; }
    // The counters of the last playing, kept when it stops.
    feed_stats last_stats() const { return playing_ ? feed_.stats() : last_stats_; }

    int rate() const { return format_.rate; }
    int channels() const { return format_.channels; }
    bool silent() const { return silent_open_; }

private:
    static void callback(void* self, Uint8* stream, int length);
    void silent_loop();

    SDL_AudioDeviceID device_ = 0;
    bool silent_open_ = false;
    feed_format format_;
    audio_feed feed_;
    std::thread silent_thread_;
    std::atomic<bool> silent_running_{false};
    std::vector<std::uint8_t> silent_buffer_;
    bool playing_ = false;
    feed_stats last_stats_;
};

}  // namespace platform::live
