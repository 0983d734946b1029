/*
 * Turns host display refreshes into pictures. Each refresh converts its scanout time to heard show
 * time through the sound sink, picks the last retrace begun by then, and takes that retrace's due
 * picture from the frame queue. The retrace last handed out is kept between refreshes, so a
 * refresh with no new picture still reports what stays on screen. picture_on_screen measures
 * lateness against that retrace.
 */
#include "platform/player/show_player.h"

#include <algorithm>
#include <cmath>

#include "platform/vga_timing.h"

namespace platform::player {

show_player::show_player(sound_sink& sound, std::size_t frame_capacity) : sound_(sound), frames_(frame_capacity) {
    lateness_.reserve(1 << 16);
}

std::int64_t show_player::heard_show_ns(std::int64_t host_ns) { return music_start_ + sound_.heard_ns(host_ns); }

std::int64_t show_player::host_ns_of(std::int64_t show_ns, std::int64_t now_ns) {
    // The gap between the wanted show time and the one heard now is added to now. With music start
    // 1000 ns and 500 ns heard at now 10000, show time 2000 maps to host time 10500.
    return now_ns + (show_ns - heard_show_ns(now_ns));
}

refresh_outcome show_player::refresh(std::int64_t scanout_ns) {
    const std::int64_t heard = heard_show_ns(scanout_ns);
    return take(heard, last_retrace_begun_by(heard));
}

refresh_outcome show_player::last_refresh(std::int64_t scanout_ns) {
    return take(heard_show_ns(scanout_ns), frames_.newest_retrace());
}

refresh_outcome show_player::take(std::int64_t heard_show_ns, std::int64_t retrace) {
    ++refreshes_;
    refresh_outcome r;
    r.heard_show_ns = heard_show_ns;
    const std::uint64_t dropped_before = frames_.dropped();
    r.picture = frames_.take_due(retrace);
    // The queue keeps a running total, so the difference counts only the drops caused by this
    // take.
    r.dropped = frames_.dropped() - dropped_before;
    if (r.picture) {
        ++pictures_;
        shown_retrace_ = r.picture->retrace;
    }
    r.retrace = shown_retrace_;
    return r;
}

void show_player::picture_on_screen(std::int64_t host_ns) {
    // Skipped until a picture has been shown, since retrace -1 has no start time.
    if (shown_retrace_ >= 0) lateness_.push_back(heard_show_ns(host_ns) - retrace_start_ns(shown_retrace_));
}

std::int64_t percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    // Nearest rank. For four values, p 50 gives rank 2 and index 1; p 0 clamps to the first value
    // and p 100 to the last.
    const auto i = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[i];
}

}  // namespace platform::player
