// The music on the page: rendered ahead on the show's thread by the same
// player and feed as the live back end, sent to an AudioWorklet in float
// chunks, and the row heard worked out from the audio clock. When the
// page stays silent the music still advances on the clock: it is rendered
// as time passes and thrown away, so the rows come round as they would.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/live/audio_feed.h"
#include "platform/music_player.h"

namespace platform::web {

struct web_audio_stats {
    std::uint64_t chunks = 0;        // sent to the worklet
    std::uint64_t frames = 0;        // rendered
    std::int64_t max_render_ns = 0;  // longest rendering of one chunk
    std::int64_t total_render_ns = 0;
    std::int64_t max_gap_ns = 0;         // longest time between two looks at what is due
    std::int64_t min_ahead_frames = -1;  // least rendered ahead of the heard frame, once playing
};

class web_audio {
public:
    // Rendered ahead of what is heard. A whole show must play without a
    // gap, also when the page is busy for a moment.
    static constexpr double ahead_seconds = 0.75;

    // silent_reason as for web_audio_open. True when the page plays sound.
    bool open(int rate, int channels, int bits, int silent_reason);
    void close();
    bool silent() const { return silent_; }
    int rate() const { return format_.rate; }
    int channels() const { return format_.channels; }
    int bits() const { return format_.bits; }

    void start(music_player* player, std::int64_t now_ns);
    void stop();

    // Renders what is due: enough to stay ahead of the output, or on the
    // silent clock everything up to now.
    void pump(std::int64_t now_ns);
    // The row heard at now_ns, and the frame it was looked up at.
    music_status heard(std::int64_t now_ns, std::uint64_t* frame);

    const web_audio_stats& stats() const { return stats_; }
    bool started() const { return player_ != nullptr; }

private:
    std::uint64_t heard_frame(std::int64_t now_ns) const;
    void render(std::size_t frames, bool send);

    live::feed_format format_;
    live::audio_feed feed_;
    music_player* player_ = nullptr;
    bool open_ = false;
    bool silent_ = true;
    std::int64_t start_ns_ = 0;
    std::uint64_t rendered_ = 0;
    std::int64_t last_pump_ns_ = -1;
    std::vector<std::uint8_t> raw_;
    std::vector<float> floats_;
    web_audio_stats stats_;
};

}  // namespace platform::web
