/*
 * Keeps the music rendered ahead of the audio clock. start resets the feed and counters and pumps
 * once, and each later pump compares the frames rendered with the frame heard and renders the
 * shortfall through render. With sound, render converts the feed's 8-bit unsigned or 16-bit signed
 * samples to floats and pushes them to the page. On the silent clock the heard frame comes from
 * elapsed time and the rendered rows are thrown away. heard looks the heard frame up in the feed,
 * and pump keeps statistics on gaps, lead and render time.
 */
#include "platform/web/web_audio.h"

#include <algorithm>
#include <cmath>

#include "platform/web/web_imports.h"

namespace platform::web {

namespace {
// Rendering more than this in one go would hold the page up visibly.
constexpr double max_chunk_seconds = 0.25;
// On the silent clock the rows are rendered this far ahead of now.
constexpr double silent_ahead_seconds = 0.02;
}  // namespace

// Clears every other field of the format before setting these three; open_ is set whether or not
// the page plays, so close always runs.
bool web_audio::open(int rate, int channels, int bits, int silent_reason) {
    format_ = {};
    format_.rate = rate;
    format_.channels = channels;
    format_.bits = bits;
    silent_ = web_audio_open(rate, channels, bits, silent_reason) == 0;
    open_ = true;
    return !silent_;
}

void web_audio::close() {
    stop();
    // stop runs first, so the worklet is stopped before the page is told to close, and only a page
    // that opened sound is told.
    if (open_ && !silent_) web_audio_close();
    open_ = false;
}

void web_audio::start(music_player* player, std::int64_t now_ns) {
    player_ = player;
    start_ns_ = now_ns;
    // rendered_ and last_pump_ns_ start over, so the silent clock counts from now_ns and the first
    // pump records no gap.
    rendered_ = 0;
    last_pump_ns_ = -1;
    feed_.reset(format_, player);
    pump(now_ns);
}

void web_audio::stop() {
    if (player_ && !silent_) web_audio_stop();
    player_ = nullptr;
}

std::uint64_t web_audio::heard_frame(std::int64_t now_ns) const {
    if (silent_) {
        // Frames elapsed since start at the rate: 0.5 s at 48000 Hz gives frame 24000; a time
        // before start gives 0.
        const double f = static_cast<double>(now_ns - start_ns_) * format_.rate / 1e9;
        return f > 0 ? static_cast<std::uint64_t>(f) : 0;
    }
    const double f = web_audio_heard_frame();
    // A negative answer from the page, before anything is heard, counts as frame 0.
    return f > 0 ? static_cast<std::uint64_t>(f) : 0;
}

void web_audio::render(std::size_t frames, bool send) {
    const std::size_t samples = frames * static_cast<std::size_t>(format_.channels);
    // Two bytes per sample is room enough for 16-bit; 8-bit reads only the first `samples` bytes.
    raw_.resize(samples * 2);
    const std::int64_t t0 = static_cast<std::int64_t>(web_now_ms() * 1e6);
    feed_.fill(raw_.data(), frames, t0);
    rendered_ += frames;
    stats_.frames += frames;
    // On the silent clock the rows still advance, but nothing reaches the page or the chunk
    // statistics.
    if (!send) return;
    floats_.resize(samples);
    if (format_.bits == 8) {
        // Unsigned bytes centred on 128: 0 gives -1.0, 128 gives 0 and 255 gives about 0.992.
        for (std::size_t i = 0; i < samples; ++i) floats_[i] = (static_cast<float>(raw_[i]) - 128.0f) / 128.0f;
    } else {
        const auto* s = reinterpret_cast<const std::int16_t*>(raw_.data());
        for (std::size_t i = 0; i < samples; ++i) floats_[i] = static_cast<float>(s[i]) / 32768.0f;
    }
    web_audio_push(floats_.data(), static_cast<int>(frames));
    const std::int64_t took = static_cast<std::int64_t>(web_now_ms() * 1e6) - t0;
    ++stats_.chunks;
    stats_.max_render_ns = std::max(stats_.max_render_ns, took);
    stats_.total_render_ns += took;
}

void web_audio::pump(std::int64_t now_ns) {
    if (!player_) return;
    if (last_pump_ns_ >= 0) stats_.max_gap_ns = std::max(stats_.max_gap_ns, now_ns - last_pump_ns_);
    last_pump_ns_ = now_ns;
    const std::uint64_t heard = heard_frame(now_ns);
    const auto rate = static_cast<std::uint64_t>(format_.rate);
    if (silent_) {
        // Renders up to 20 ms past the heard frame, at most a quarter second per call: at 48000 Hz
        // that is 960 frames ahead, in pieces of at most 12000.
        const std::uint64_t due = heard + static_cast<std::uint64_t>(silent_ahead_seconds * format_.rate);
        while (rendered_ < due) render(static_cast<std::size_t>(std::min<std::uint64_t>(due - rendered_, rate / 4)), false);
        return;
    }
    const std::int64_t ahead = static_cast<std::int64_t>(rendered_) - static_cast<std::int64_t>(heard);
    // Counted only after the first chunk is sent, so the empty start is not taken as the least
    // lead.
    if (stats_.chunks > 0 && (stats_.min_ahead_frames < 0 || ahead < stats_.min_ahead_frames)) stats_.min_ahead_frames = ahead;
    const auto target = static_cast<std::int64_t>(ahead_seconds * format_.rate);
    if (ahead >= target) return;
    // Whole blocks of 512 frames; the first time the full lead at once.
    std::int64_t want = (target - ahead + 511) / 512 * 512;
    // After the first chunk, a render is capped at 0.25 s, which is 12000 frames at 48000 Hz.
    if (stats_.chunks > 0) want = std::min<std::int64_t>(want, static_cast<std::int64_t>(max_chunk_seconds * format_.rate));
    render(static_cast<std::size_t>(want), true);
}

music_status web_audio::heard(std::int64_t now_ns, std::uint64_t* frame) {
    const std::uint64_t f = heard_frame(now_ns);
    if (frame) *frame = f;
    return feed_.row_at(f);
}

}  // namespace platform::web
