/*
 * Takes each recorded frame, block of music and scene event and sends them to the outputs the
 * options ask for: numbered PNG frames, --at pictures, frame hashes, a WAV, a timeline and an
 * ffmpeg video. open() makes folders and opens every file under a staged name. frame(), audio()
 * and scene() then run during the show, and finish() closes everything and either commits the
 * staged files or discards them. Only the first failure is kept in error_; later writes go on
 * without replacing it. A video at a fixed frame rate asks capture_range when its output frames
 * fall, to lay them over the retraces.
 */
#include "tools/capture/capture_outputs.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/frame_hash.h"
#include "platform/vga_state.h"
#include "tools/capture/ffmpeg_process.h"
#include "tools/capture/frame_time.h"
#include "tools/capture/timeline_writer.h"
#include "tools/png/png_io.h"

namespace capture {

namespace {

// Native frame rate as a fraction: 25175000 / (800 * 449).
constexpr std::int64_t native_fps_num = 25175000;
// Handed to the encoder as numerator and denominator in open(), so the native rate is never
// rounded.
constexpr std::int64_t native_fps_den = 359200;

// Zero-pads n to six digits: dir "out", prefix "frame-", n 42 and suffix "" give
// "out/frame-000042.png".
std::string frame_name(const std::string& dir, const char* prefix, std::int64_t n, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%06lld%s.png", prefix, static_cast<long long>(n), suffix);
    return (std::filesystem::path(dir) / name).string();
}

}  // namespace

capture_outputs::capture_outputs(const options& o, const platform::virtual_backend& b, const capture_range& range)
    : o_(o), b_(b), range_(range), view_scaler_(o.view_scale, true), video_scaler_(o.scale, o.aspect) {
    // A --at time becomes the retrace on screen at that moment; a --at frame is used as given.
    // Duplicates collapse in the set.
    for (const frame_request& r : o.at)
        at_.insert(r.is_time ? platform::last_retrace_begun_by(seconds_to_ns(r.seconds)) : r.retrace);
    // One 320x200 RGB picture, shared by the PNG frames, the --at view and the video.
    rgb_.resize(320 * 200 * 3);
    // scaled_ stays empty when the video keeps the native size, which write_video takes as the
    // sign to send rgb_ unscaled.
    if (o.scale > 1 || o.aspect)
        scaled_.resize(static_cast<std::size_t>(video_scaler_.width()) * video_scaler_.height() * 3);
    view_.resize(static_cast<std::size_t>(view_scaler_.width()) * view_scaler_.height() * 3);
}

bool capture_outputs::open(std::string* error) {
    // Each folder this creates goes into made_dirs_, so finish() can remove it again when nothing
    // is kept.
    if (!o_.frames_dir.empty() && !files::make_folders(o_.frames_dir, error, &made_dirs_)) return false;
    if (!o_.at.empty() && !files::make_folders(o_.at_dir, error, &made_dirs_)) return false;
    if (!o_.wav_path.empty() && !wav_.open(staged_.stage(o_.wav_path), b_.options().sample_rate, 2, error, o_.wav_path))
        return false;
    if (!o_.log_path.empty() && !open_text(o_.log_path, &log_, error)) return false;
    if (!o_.hashes_path.empty() && !open_text(o_.hashes_path, &hashes_, error)) return false;
    // On an early return, outputs opened before stay open; finish() still closes them and discards
    // their staged files.
    if (!o_.video_path.empty()) {
        const std::string ffmpeg = find_ffmpeg();
        if (ffmpeg.empty()) {
            *error = "--out needs the ffmpeg program, which is not installed (Debian package: ffmpeg)";
            return false;
        }
        video_ = std::make_unique<video_encoder>();
        const std::int64_t num = o_.fps_native ? native_fps_num : o_.fps;
        const std::int64_t den = o_.fps_native ? native_fps_den : 1;
        // for_sharing wins over x264; with neither, the video is FFV1.
        const video_codec codec = o_.for_sharing  ? video_codec::sharing
                                  : o_.video_x264 ? video_codec::x264
                                                  : video_codec::ffv1;
        if (!video_->open(ffmpeg, codec, staged_.stage(o_.video_path), o_.video_path, video_scaler_.width(),
                          video_scaler_.height(), num, den, b_.options().sample_rate, error)) {
            // Dropped so finish() never touches an encoder that failed to open.
            video_.reset();
            return false;
        }
    }
    return true;
}

void capture_outputs::frame(std::int64_t n) {
    // The picture is rendered only when a consumer reads rgb_; the hashes come from
    // platform::current_frame_hash, not from rgb_.
    const bool need_rgb = !o_.frames_dir.empty() || video_ || at_.count(n);
    if (need_rgb) platform::render_rgb(rgb_.data());
    if (!o_.frames_dir.empty()) {
        const std::string name = frame_name(o_.frames_dir, "frame-", n, "");
        check(write_rgb_png(staged_.stage(name), 320, 200, rgb_.data(), nullptr), name);
    }
    if (at_.count(n)) write_at(n);
    if (hashes_)
        check(std::fputs(platform::frame_hash_line(n, platform::current_frame_hash()).c_str(), hashes_) >= 0,
              o_.hashes_path);
    if (video_) write_video(n);
    // Counts every recorded frame; the progress bar gets the virtual time elapsed since recording
    // began.
    ++frames_;
    if (bar_) bar_->update(platform::retrace_start_ns(n) - range_.start_ns(), frames_);
}

void capture_outputs::audio(const std::int16_t* samples, std::size_t count) {
    if (!o_.wav_path.empty()) check(wav_.write(samples, count), o_.wav_path);
    if (video_) check(video_->write_audio(samples, count), o_.video_path);
    // Counts the samples handed in even when a write failed; the range uses this to decide how
    // many more belong to the recording.
    audio_frames_ += count;
}

void capture_outputs::scene(const platform::scene_event& e) {
    // Events are only kept, not written: their frame numbers are worked out in finish(), once it
    // is known whether the display ended.
    if (log_) events_.push_back(e);
}

void capture_outputs::show_progress(std::int64_t total_ns) { bar_ = std::make_unique<progress_bar>(total_ns); }

std::string capture_outputs::missing_at_frames(bool show_ended) const {
    const std::int64_t last = range_.last_frame();
    // The set is ordered, so the message names the lowest --at frame left unwritten.
    for (const std::int64_t n : at_) {
        if (written_at_.count(n)) continue;
        // Past the show's last frame the frame never existed; otherwise it existed but fell
        // outside --from and --to.
        if (show_ended && n > last)
            return "--at: frame " + std::to_string(n) + " does not exist; the show's last frame is " +
                   std::to_string(last) + " (at " + describe_time(platform::retrace_start_ns(last)) + ")";
        return "--at: frame " + std::to_string(n) + " lies outside the recorded frames " +
               std::to_string(range_.first_recorded()) + " to " + std::to_string(range_.last_recorded());
    }
    return "";
}

bool capture_outputs::finish(bool keep, bool complete, bool display_ended, std::int64_t show_ns, std::string* error) {
    std::string e;
    if (!o_.wav_path.empty() && !wav_.close(&e)) fail_with(e);
    if (log_) {
        // Retrace of each event: the frame it is first on screen in; one
        // after the display left graphics mode is in the last frame.
        std::fputs(timeline_header().c_str(), log_);
        for (const platform::scene_event& event : events_) {
            // An event's frame is the first retrace at or after it.
            std::int64_t n = platform::first_retrace_at_or_after(event.time_ns);
            if (display_ended && n > range_.last_frame()) n = range_.last_frame();
            std::fputs(timeline_line(event, n).c_str(), log_);
        }
        if (std::fclose(log_) != 0) fail_with(o_.log_path + ": could not write the timeline");
        log_ = nullptr;
    }
    if (hashes_ && std::fclose(hashes_) != 0) fail_with(o_.hashes_path + ": could not write the frame hashes");
    hashes_ = nullptr;
    if (video_) {
        // Any earlier failure, or a run not to be kept, abandons the video rather than finishing
        // it.
        if (!error_.empty() || !keep) {
            video_->abandon();
        } else if (!video_->finish(&e)) {
            fail_with(e);
        }
    }
    // Staged files are committed only when kept and error-free.
    if (keep && error_.empty() && !staged_.commit(&e)) fail_with(e);
    staged_.discard();
    if (!keep || !error_.empty()) {
        // Folders made for outputs that are not kept go too (only if empty).
        for (auto dir = made_dirs_.rbegin(); dir != made_dirs_.rend(); ++dir) {
            std::error_code ec;
            std::filesystem::remove(*dir, ec);
        }
    }
    // The bar shows success only for a complete run with no output error.
    if (bar_) bar_->finish(show_ns - range_.start_ns(), frames_, complete && error_.empty());
    *error = error_;
    return error_.empty();
}

bool capture_outputs::open_text(const std::string& path, std::FILE** file, std::string* error) {
    *file = std::fopen(staged_.stage(path).c_str(), "w");
    if (!*file) *error = path + ": " + std::strerror(errno);
    return *file != nullptr;
}

void capture_outputs::write_video(std::int64_t n) {
    const std::uint8_t* image = rgb_.data();
    if (!scaled_.empty()) {
        video_scaler_.scale(rgb_.data(), scaled_.data());
        image = scaled_.data();
    }
    // At the native rate each retrace is exactly one video frame.
    if (o_.fps_native) {
        check(video_->write_frame(image), o_.video_path);
        return;
    }
    const std::int64_t until = range_.shown_until(n);
    while (range_.output_time(video_->frames_written()) < until) check(video_->write_frame(image), o_.video_path);
}

void capture_outputs::write_at(std::int64_t n) {
    std::array<std::uint8_t, 768> pal8;
    platform::palette_rgb8(pal8.data());
    std::array<rgb8, 256> pal;
    // palette_rgb8 fills 768 bytes, three per entry, for the 256 entries.
    for (int e = 0; e < 256; ++e) pal[e] = {pal8[3 * e], pal8[3 * e + 1], pal8[3 * e + 2]};
    const std::string raw = frame_name(o_.at_dir, "at-", n, ""), view = frame_name(o_.at_dir, "at-", n, "-view");
    // The raw picture is the indexed frame buffer with its palette; the "-view" one is the
    // rendered RGB put through the view scaler.
    check(write_indexed_png(staged_.stage(raw), 320, 200, platform::frame_buffer.data(), pal, nullptr), raw);
    view_scaler_.scale(rgb_.data(), view_.data());
    check(write_rgb_png(staged_.stage(view), view_scaler_.width(), view_scaler_.height(), view_.data(), nullptr), view);
    // Recorded so missing_at_frames() can tell which requests were met.
    written_at_.insert(n);
}

void capture_outputs::check(bool ok, const std::string& path) {
    if (!ok && error_.empty()) error_ = path + ": could not be written";
}

void capture_outputs::fail_with(const std::string& e) {
    if (error_.empty()) error_ = e;
}

}  // namespace capture
