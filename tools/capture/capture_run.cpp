#include "tools/capture/capture_run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/vga_state.h"
#include "show/data_layout.h"
#include "show/run_show.h"
#include "tools/capture/frame_hash.h"
#ifdef SHOW_CAPTURE_HEADLESS
#include "tools/capture/headless_build.h"
#endif
#include "tools/capture/frame_scaler.h"
#include "tools/capture/frame_time.h"
#include "tools/capture/progress_bar.h"
#include "tools/capture/timeline_writer.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/wav_writer.h"
#include "tools/files/files.h"
#include "tools/png/png_io.h"

namespace capture {

namespace {

using platform::retrace_start_ns;

// Thrown from a frame when the recording is complete (--to reached) or
// cannot be (--to before --from): the rest of the show is not needed.
struct range_done {};

// Native frame rate as a fraction: 25175000 / (800 * 449).
constexpr std::int64_t native_fps_num = 25175000;
constexpr std::int64_t native_fps_den = 359200;

platform::virtual_options backend_options(const options& o, bool quiet) {
    platform::virtual_options v;
    v.pace = o.pace;
    v.max_seconds = o.max_seconds;
    v.sound_card_present = o.sound_card_present;
    v.menu = o.menu;
    v.menu_error = o.menu_error;
    v.capture_console = quiet;
    return v;
}

void add_faults(platform::virtual_backend& b, const options& o) {
    for (const platform::kit_fault& f : o.faults) b.add_fault(f);
}

std::string frame_name(const std::string& dir, const char* prefix, std::int64_t n, const char* suffix) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%06lld%s.png", prefix, static_cast<long long>(n), suffix);
    return (std::filesystem::path(dir) / name).string();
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

// An output must not be one of the show's own files (writing it would
// destroy the input), nor the same file as another output.
bool check_output_names(const options& o, const platform::backend& b, std::string* error) {
    const std::array<std::pair<const char*, const std::string*>, 4> outputs = {
        {{"--out", &o.video_path}, {"--wav", &o.wav_path}, {"--log", &o.log_path}, {"--hashes", &o.hashes_path}}};
    const std::array<std::pair<const char*, std::string>, 2> inputs = {
        {{"data file", b.data_path(show_data_file_name)}, {"music module", b.data_path(show_module_file_name)}}};
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& [option, path] = outputs[i];
        if (path->empty()) continue;
        for (const auto& [what, input] : inputs) {
            if (!input.empty() && files::same_file(*path, input)) {
                *error = std::string(option) + " " + *path + ": that is the show's " + what + " " + input +
                         ", which the capture reads; choose another file";
                return false;
            }
        }
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (!outputs[j].second->empty() && files::same_output(*path, *outputs[j].second)) {
                *error = std::string(option) + " and " + outputs[j].first + " both name " + *path;
                return false;
            }
        }
    }
    return true;
}

// How long the whole show lasts on this data: one quiet run with no outputs.
std::int64_t measure_show_length(const options& o) {
    platform::virtual_backend b(backend_options(o, true));
    b.set_data_dir(o.data_dir);
    add_faults(b, o);
    platform::run_show(b, o.show_arguments + 1);
    return b.now_ns();
}

class recorder {
public:
    recorder(const options& o, platform::virtual_backend& b)
        : o_(o), b_(b), view_scaler_(o.view_scale, true), video_scaler_(o.scale, o.aspect) {
        for (const frame_request& r : o.at) at_.insert(r.is_time ? platform::last_retrace_begun_by(seconds_to_ns(r.seconds)) : r.retrace);
        rgb_.resize(320 * 200 * 3);
        if (o.scale > 1 || o.aspect) scaled_.resize(static_cast<std::size_t>(video_scaler_.width()) * video_scaler_.height() * 3);
        view_.resize(static_cast<std::size_t>(view_scaler_.width()) * view_scaler_.height() * 3);
        if (o.to && !o.to->is_music && !o.fps_native && !o.video_path.empty()) video_end_ns_ = seconds_to_ns(o.to->seconds);
    }

    bool open(std::string* error) {
        if (!o_.frames_dir.empty() && !files::make_folders(o_.frames_dir, error, &made_dirs_)) return false;
        if (!o_.at.empty() && !files::make_folders(o_.at_dir, error, &made_dirs_)) return false;
        if (!o_.wav_path.empty() &&
            !wav_.open(staged_.stage(o_.wav_path), b_.options().sample_rate, 2, error, o_.wav_path))
            return false;
        if (!o_.log_path.empty() && !open_text(o_.log_path, &log_, error)) return false;
        if (!o_.hashes_path.empty() && !open_text(o_.hashes_path, &hashes_, error)) return false;
        if (!o_.video_path.empty()) {
            const std::string ffmpeg = find_ffmpeg();
            if (ffmpeg.empty()) {
                *error = "--out needs the ffmpeg program, which is not installed (Debian package: ffmpeg)";
                return false;
            }
            video_ = std::make_unique<video_encoder>();
            const std::int64_t num = o_.fps_native ? native_fps_num : o_.fps;
            const std::int64_t den = o_.fps_native ? native_fps_den : 1;
            const video_codec codec = o_.for_sharing ? video_codec::sharing
                                      : o_.video_x264 ? video_codec::x264
                                                      : video_codec::ffv1;
            if (!video_->open(ffmpeg, codec, staged_.stage(o_.video_path), o_.video_path, video_scaler_.width(),
                              video_scaler_.height(), num, den, b_.options().sample_rate, error)) {
                video_.reset();
                return false;
            }
        }
        return true;
    }

    void frame(std::int64_t n) {
        last_frame_ = n;
        const std::int64_t t = retrace_start_ns(n);
        if (stopping_) {
            // The frames are complete; the music runs on to the end of the last one.
            if (t >= audio_end_ns_) throw range_done{};
            return;
        }
        if (!started_) {
            // A --to met before --from leaves nothing to record.
            if (o_.from && o_.to && reached(o_.to, t)) to_before_from_ = true;
            if (o_.from && !reached(o_.from, t)) return;
            if (to_before_from_) throw range_done{};
            start(t);
        } else if (o_.to && reached(o_.to, t)) {
            // The music ends with the video: at this retrace, or for a video
            // of N frames a second at the end of its last frame.
            if (audio_end_ns_ < 0) audio_end_ns_ = o_.fps_native || !video_ ? t : output_time(video_->frames_written());
            stopping_ = true;
            if (t >= audio_end_ns_) throw range_done{};
            return;
        }
        record(n, t);
    }

    void audio(const std::int16_t* samples, std::size_t count) {
        if (!started_ || to_before_from_) return;
        if (audio_end_ns_ >= 0) {
            const std::uint64_t wanted = b_.audio_due(audio_end_ns_) - b_.audio_due(start_ns_);
            count = static_cast<std::size_t>(std::min<std::uint64_t>(count, wanted - std::min(wanted, audio_frames_)));
            if (count == 0) return;
        }
        if (!o_.wav_path.empty()) check(wav_.write(samples, count), o_.wav_path);
        if (video_) check(video_->write_audio(samples, count), o_.video_path);
        audio_frames_ += count;
    }

    void scene(const platform::scene_event& e) {
        if (log_) events_.push_back(e);
    }

    void show_progress(std::int64_t total_ns) { bar_ = std::make_unique<progress_bar>(total_ns); }

    // What went wrong with the range and the --at frames asked for, once
    // the show has ended: "" when nothing did.
    std::string range_mistakes(bool show_ended) const {
        if (to_before_from_)
            return "--to " + describe(*o_.to) + " comes before --from " + describe(*o_.from) + " in the show: nothing to record";
        if (last_frame_ < 0) return "the show showed no frame at all";
        const std::string ending = "the show's last frame is " + std::to_string(last_frame_) + " (at " +
                                   describe_time(retrace_start_ns(last_frame_)) + ")";
        if (!started_) return "the show never reaches --from " + describe(*o_.from) + "; " + ending;
        for (const std::int64_t n : at_) {
            if (written_at_.count(n)) continue;
            if (show_ended && n > last_frame_) return "--at: frame " + std::to_string(n) + " does not exist; " + ending;
            return "--at: frame " + std::to_string(n) + " lies outside the recorded frames " + std::to_string(first_recorded_) +
                   " to " + std::to_string(last_recorded_);
        }
        return "";
    }

    // Closes every output; false when any of them failed. Nothing is put
    // in place unless `keep`.
    bool finish(bool keep, bool complete, bool display_ended, std::int64_t show_ns, std::string* error) {
        std::string e;
        if (!o_.wav_path.empty() && !wav_.close(&e)) fail_with(e);
        if (log_) {
            // Retrace of each event: the frame it is first on screen in; one
            // after the display left graphics mode is in the last frame.
            std::fputs(timeline_header().c_str(), log_);
            for (const platform::scene_event& event : events_) {
                std::int64_t n = platform::first_retrace_at_or_after(event.time_ns);
                if (display_ended && n > last_frame_) n = last_frame_;
                std::fputs(timeline_line(event, n).c_str(), log_);
            }
            if (std::fclose(log_) != 0) fail_with(o_.log_path + ": could not write the timeline");
            log_ = nullptr;
        }
        if (hashes_ && std::fclose(hashes_) != 0) fail_with(o_.hashes_path + ": could not write the frame hashes");
        hashes_ = nullptr;
        if (video_) {
            if (!error_.empty() || !keep) {
                video_->abandon();
            } else if (!video_->finish(&e)) {
                fail_with(e);
            }
        }
        if (keep && error_.empty() && !staged_.commit(&e)) fail_with(e);
        staged_.discard();
        if (!keep || !error_.empty()) {
            // Folders made for outputs that are not kept go too (only if empty).
            for (auto dir = made_dirs_.rbegin(); dir != made_dirs_.rend(); ++dir) {
                std::error_code ec;
                std::filesystem::remove(*dir, ec);
            }
        }
        if (bar_) bar_->finish(show_ns - start_ns_, frames_, complete && error_.empty());
        *error = error_;
        return error_.empty();
    }

    std::int64_t frames() const { return video_ ? video_->frames_written() : frames_; }
    std::uint64_t audio_frames() const { return audio_frames_; }

private:
    bool reached(const std::optional<show_point>& p, std::int64_t t) {
        if (!p->is_music) return t >= seconds_to_ns(p->seconds);
        const auto m = b_.music_at_frame();
        return m && m->position == p->position && m->row == p->row;
    }

    std::int64_t output_time(std::int64_t k) const { return start_ns_ + k * 1000000000LL / o_.fps; }

    void start(std::int64_t t) {
        started_ = true;
        start_ns_ = t;
        if (video_end_ns_ < 0) return;
        // A video of N frames a second that ends at --to: its last frame is
        // the last one that begins before it (at least one frame), and the
        // music ends where that frame does.
        video_end_ns_ = std::max(video_end_ns_, t + 1);
        std::int64_t k = (video_end_ns_ - t) / 1000000000LL * o_.fps + (video_end_ns_ - t) % 1000000000LL * o_.fps / 1000000000LL;
        while (output_time(k) < video_end_ns_) ++k;
        while (k > 0 && output_time(k - 1) >= video_end_ns_) --k;
        audio_end_ns_ = output_time(k);
    }

    bool open_text(const std::string& path, std::FILE** file, std::string* error) {
        *file = std::fopen(staged_.stage(path).c_str(), "w");
        if (!*file) *error = path + ": " + std::strerror(errno);
        return *file != nullptr;
    }

    void record(std::int64_t n, std::int64_t t) {
        if (first_recorded_ < 0) first_recorded_ = n;
        last_recorded_ = n;
        const bool need_rgb = !o_.frames_dir.empty() || video_ || at_.count(n);
        if (need_rgb) platform::render_rgb(rgb_.data());
        if (!o_.frames_dir.empty()) {
            const std::string name = frame_name(o_.frames_dir, "frame-", n, "");
            check(write_rgb_png(staged_.stage(name), 320, 200, rgb_.data(), nullptr), name);
        }
        if (at_.count(n)) write_at(n);
        if (hashes_) check(std::fputs(frame_hash_line(n, current_frame_hash()).c_str(), hashes_) >= 0, o_.hashes_path);
        if (video_) write_video(n);
        ++frames_;
        if (bar_) bar_->update(t - start_ns_, frames_);
    }

    void write_video(std::int64_t n) {
        const std::uint8_t* image = rgb_.data();
        if (!scaled_.empty()) {
            video_scaler_.scale(rgb_.data(), scaled_.data());
            image = scaled_.data();
        }
        if (o_.fps_native) {
            check(video_->write_frame(image), o_.video_path);
            return;
        }
        // Every output frame whose time falls before the next retrace (and
        // before --to) shows this one.
        std::int64_t next = retrace_start_ns(n + 1);
        if (video_end_ns_ >= 0) next = std::min(next, video_end_ns_);
        while (output_time(video_->frames_written()) < next) check(video_->write_frame(image), o_.video_path);
    }

    void write_at(std::int64_t n) {
        std::array<std::uint8_t, 768> pal8;
        platform::palette_rgb8(pal8.data());
        std::array<rgb8, 256> pal;
        for (int e = 0; e < 256; ++e) pal[e] = {pal8[3 * e], pal8[3 * e + 1], pal8[3 * e + 2]};
        const std::string raw = frame_name(o_.at_dir, "at-", n, ""), view = frame_name(o_.at_dir, "at-", n, "-view");
        check(write_indexed_png(staged_.stage(raw), 320, 200, platform::frame_buffer.data(), pal, nullptr), raw);
        view_scaler_.scale(rgb_.data(), view_.data());
        check(write_rgb_png(staged_.stage(view), view_scaler_.width(), view_scaler_.height(), view_.data(), nullptr), view);
        written_at_.insert(n);
    }

    void check(bool ok, const std::string& path) {
        if (!ok && error_.empty()) error_ = path + ": could not be written";
    }
    void fail_with(const std::string& e) {
        if (error_.empty()) error_ = e;
    }

    const options& o_;
    platform::virtual_backend& b_;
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
    bool started_ = false, stopping_ = false, to_before_from_ = false;
    std::int64_t start_ns_ = 0, frames_ = 0;
    std::int64_t video_end_ns_ = -1;   // --to in seconds at N frames a second: no frame at or after it
    std::int64_t audio_end_ns_ = -1;   // where the music recorded ends, once that is known
    std::int64_t last_frame_ = -1;     // the last frame the show showed so far
    std::int64_t first_recorded_ = -1, last_recorded_ = -1;
    std::uint64_t audio_frames_ = 0;
    std::string error_;
};

}  // namespace

capture_result run_capture(const options& o) {
    capture_result result;
    const bool progress = o.progress == 1 || (o.progress == -1 && ::isatty(STDERR_FILENO));

    platform::virtual_backend b(backend_options(o, false));
    b.set_data_dir(o.data_dir);
    add_faults(b, o);
    std::string error;
    if (!check_output_names(o, b, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        result.status = usage_status;
        return result;
    }

    std::int64_t total_ns = 0;
    if (progress) {
        const std::int64_t from = o.from && !o.from->is_music ? seconds_to_ns(o.from->seconds) : 0;
        const std::int64_t to = o.to && !o.to->is_music ? seconds_to_ns(o.to->seconds) : measure_show_length(o);
        total_ns = std::max<std::int64_t>(to - from, 1);
    }

    recorder rec(o, b);
    if (!rec.open(&error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        rec.finish(false, false, false, 0, &error);
        result.status = output_status;
        return result;
    }
    if (progress) rec.show_progress(total_ns);
    b.on_frame = [&rec](std::int64_t n) { rec.frame(n); };
    b.on_audio = [&rec](const std::int16_t* s, std::size_t n) { rec.audio(s, n); };
    b.on_scene = [&rec](const platform::scene_event& e) { rec.scene(e); };

    bool show_ended = true;
    try {
        result.status = platform::run_show(b, o.show_arguments + 1);
    } catch (const range_done&) {
        // --to reached: the capture is complete; the show need not go on.
        platform::install(nullptr);
        result.status = 0;
        show_ended = false;
    }
    result.show_ns = b.now_ns();
    // A mistake in the range or the --at frames shows only now; it is the
    // user's, and leaves no output behind.
    const std::string mistake = result.status == 0 ? rec.range_mistakes(show_ended) : "";
    if (!mistake.empty()) result.status = usage_status;
    const bool display_ended = show_ended && !b.graphics_mode();
    if (!rec.finish(result.status == 0, result.status == 0, display_ended, result.show_ns, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        if (result.status == 0) result.status = output_status;
    }
    if (!mistake.empty()) std::fprintf(stderr, "show-capture: %s\n", mistake.c_str());
    result.frames = rec.frames();
    result.audio_frames = rec.audio_frames();
    return result;
}

int capture_main(const std::vector<std::string>& args) {
    options o;
    std::string error;
    if (!parse(args, &o, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        return usage_status;
    }
#ifdef SHOW_CAPTURE_HEADLESS
    if (!headless_build_accepts(&o, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        return usage_status;
    }
#endif
    if (o.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    return run_capture(o).status;
}

}  // namespace capture
