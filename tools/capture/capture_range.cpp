#include "tools/capture/capture_range.h"

#include <algorithm>
#include <cstdio>

#include "tools/capture/frame_time.h"

namespace capture {

using platform::retrace_start_ns;

capture_range::capture_range(const options& o, const platform::virtual_backend& b)
    : o_(o), b_(b), video_at_fps_(!o.video_path.empty() && !o.fps_native) {
    if (o.to && !o.to->is_music && video_at_fps_) video_end_ns_ = seconds_to_ns(o.to->seconds);
}

capture_range::verdict capture_range::frame(std::int64_t n, std::int64_t video_frames) {
    last_frame_ = n;
    const std::int64_t t = retrace_start_ns(n);
    if (stopping_) {
        // The frames are complete; the music runs on to the end of the last one.
        return t >= audio_end_ns_ ? verdict::done : verdict::skip;
    }
    if (!started_) {
        // A --to met before --from leaves nothing to record.
        if (o_.from && o_.to && reached(o_.to, t)) to_before_from_ = true;
        if (o_.from && !reached(o_.from, t)) return verdict::skip;
        if (to_before_from_) return verdict::done;
        start(t);
    } else if (o_.to && reached(o_.to, t)) {
        // The music ends with the video: at this retrace, or for a video
        // of N frames a second at the end of its last frame.
        if (audio_end_ns_ < 0) audio_end_ns_ = video_at_fps_ ? output_time(video_frames) : t;
        stopping_ = true;
        return t >= audio_end_ns_ ? verdict::done : verdict::skip;
    }
    if (first_recorded_ < 0) first_recorded_ = n;
    last_recorded_ = n;
    return verdict::record;
}

std::optional<std::size_t> capture_range::audio(std::size_t count, std::uint64_t recorded) const {
    if (!started_ || to_before_from_) return std::nullopt;
    if (audio_end_ns_ >= 0) {
        const std::uint64_t wanted = b_.audio_due(audio_end_ns_) - b_.audio_due(start_ns_);
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, wanted - std::min(wanted, recorded)));
        if (count == 0) return std::nullopt;
    }
    return count;
}

std::int64_t capture_range::output_time(std::int64_t k) const { return start_ns_ + k * 1000000000LL / o_.fps; }

std::int64_t capture_range::shown_until(std::int64_t n) const {
    // Every output frame whose time falls before the next retrace (and
    // before --to) shows frame n.
    std::int64_t next = retrace_start_ns(n + 1);
    if (video_end_ns_ >= 0) next = std::min(next, video_end_ns_);
    return next;
}

std::string capture_range::mistake() const {
    if (to_before_from_)
        return "--to " + describe(*o_.to) + " comes before --from " + describe(*o_.from) +
               " in the show: nothing to record";
    if (last_frame_ < 0) return "the show showed no frame at all";
    if (!started_)
        return "the show never reaches --from " + describe(*o_.from) + "; the show's last frame is " +
               std::to_string(last_frame_) + " (at " + describe_time(retrace_start_ns(last_frame_)) + ")";
    return "";
}

bool capture_range::reached(const std::optional<show_point>& p, std::int64_t t) const {
    if (!p->is_music) return t >= seconds_to_ns(p->seconds);
    const auto m = b_.music_at_frame();
    return m && m->position == p->position && m->row == p->row;
}

void capture_range::start(std::int64_t t) {
    started_ = true;
    start_ns_ = t;
    if (video_end_ns_ < 0) return;
    // A video of N frames a second that ends at --to: its last frame is
    // the last one that begins before it (at least one frame), and the
    // music ends where that frame does.
    video_end_ns_ = std::max(video_end_ns_, t + 1);
    std::int64_t k =
        (video_end_ns_ - t) / 1000000000LL * o_.fps + (video_end_ns_ - t) % 1000000000LL * o_.fps / 1000000000LL;
    while (output_time(k) < video_end_ns_) ++k;
    while (k > 0 && output_time(k - 1) >= video_end_ns_) --k;
    audio_end_ns_ = output_time(k);
}

std::string describe(const show_point& p) {
    if (p.is_music) return std::to_string(p.position) + ":" + std::to_string(p.row);
    char text[32];
    std::snprintf(text, sizeof text, "%g", p.seconds);
    return text;
}

std::string describe_time(std::int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ns) / 1e9);
    return text;
}

}  // namespace capture
