// Which part of the show a capture records: from --from to --to, in
// frames (retraces) for the pictures and in samples for the music, and
// how a video of N frames a second is laid over the retraces (the
// frame-rate timebase). Knows nothing of the outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/virtual_backend.h"
#include "tools/capture/capture_options.h"

namespace capture {

class capture_range {
public:
    capture_range(const options& o, const platform::virtual_backend& b);

    enum class verdict {
        skip,    // not recorded: before --from, or the music runs on after --to
        record,  // one of the recorded frames
        done,    // the recording is complete (or cannot be): the show need not go on
    };
    // Frame n is about to be shown. `video_frames` is how many frames a
    // video of N frames a second holds so far (its music ends with its
    // last frame).
    verdict frame(std::int64_t n, std::int64_t video_frames);

    // Of `count` samples of music that follow the `recorded` ones, how
    // many belong to the recording; nothing when none do.
    std::optional<std::size_t> audio(std::size_t count, std::uint64_t recorded) const;

    // A video of N frames a second: when its output frame k begins, and
    // until when the recorded frame n is the one its frames show.
    std::int64_t output_time(std::int64_t k) const;
    std::int64_t shown_until(std::int64_t n) const;

    // What was wrong with --from and --to, once the show has ended or the
    // recording is done: "" when nothing was.
    std::string mistake() const;

    std::int64_t start_ns() const { return start_ns_; }
    std::int64_t last_frame() const { return last_frame_; }
    std::int64_t first_recorded() const { return first_recorded_; }
    std::int64_t last_recorded() const { return last_recorded_; }

private:
    bool reached(const std::optional<show_point>& p, std::int64_t t) const;
    void start(std::int64_t t);

    const options& o_;
    const platform::virtual_backend& b_;
    bool video_at_fps_;  // a video of N frames a second
    bool started_ = false, stopping_ = false, to_before_from_ = false;
    std::int64_t start_ns_ = 0;
    std::int64_t video_end_ns_ = -1;  // --to in seconds at N frames a second: no frame at or after it
    std::int64_t audio_end_ns_ = -1;  // where the music recorded ends, once that is known
    std::int64_t last_frame_ = -1;    // the last frame the show showed so far
    std::int64_t first_recorded_ = -1, last_recorded_ = -1;
};

// "7:0" or "12.5" as the user wrote it; "12.500 s" for a time in nanoseconds.
std::string describe(const show_point& p);
std::string describe_time(std::int64_t ns);

}  // namespace capture
