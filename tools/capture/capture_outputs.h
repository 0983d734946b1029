// Where a capture's frames, music and timeline go: the PNG frames, the
// --at pictures, the frame hashes, the WAV, the timeline and the video,
// each written under a temporary name and put in place only at the end.
// Which frames and samples arrive here is the range's business
// (capture_range.h); the video asks it where its frames fall in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/virtual_backend.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_range.h"
#include "tools/capture/frame_scaler.h"
#include "tools/capture/progress_bar.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/wav_writer.h"
#include "tools/files/files.h"

namespace capture {

class capture_outputs {
public:
    capture_outputs(const options& o, const platform::virtual_backend& b, const capture_range& range);

    // Opens every output asked for; false with *error naming the first
    // that could not be.
    bool open(std::string* error);

    // Frame n, on screen now, is one of the recorded frames.
    void frame(std::int64_t n);
    void audio(const std::int16_t* samples, std::size_t count);
    void scene(const platform::scene_event& e);

    void show_progress(std::int64_t total_ns);

    // "" when every --at frame asked for was written, or what is wrong.
    std::string missing_at_frames(bool show_ended) const;

    // Closes every output; false when any of them failed. Nothing is put
    // in place unless `keep`.
    bool finish(bool keep, bool complete, bool display_ended, std::int64_t show_ns, std::string* error);

    std::int64_t frames() const { return video_ ? video_->frames_written() : frames_; }
    std::int64_t video_frames() const { return video_ ? video_->frames_written() : 0; }
    std::uint64_t audio_frames() const { return audio_frames_; }

private:
    bool open_text(const std::string& path, std::FILE** file, std::string* error);
    void write_video(std::int64_t n);
    void write_at(std::int64_t n);
    void check(bool ok, const std::string& path);
    void fail_with(const std::string& e);

    const options& o_;
    const platform::virtual_backend& b_;
    const capture_range& range_;
    files::staged_files staged_;
    std::vector<std::string> made_dirs_;  // folders made for the outputs
    frame_scaler view_scaler_, video_scaler_;
    std::set<std::int64_t> at_, written_at_;
    std::vector<std::uint8_t> rgb_, scaled_, view_;
    wav_writer wav_;
    std::FILE* log_ = nullptr;
    std::FILE* hashes_ = nullptr;
    std::vector<platform::scene_event> events_;
    std::unique_ptr<video_encoder> video_;
    std::unique_ptr<progress_bar> bar_;
    std::int64_t frames_ = 0;
    std::uint64_t audio_frames_ = 0;
    std::string error_;
};

}  // namespace capture
