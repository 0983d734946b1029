#include "tools/capture/capture_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/vga_state.h"
#include "show/run_show.h"
#include "tools/capture/frame_hash.h"
#include "tools/capture/frame_scaler.h"
#include "tools/capture/progress_bar.h"
#include "tools/capture/timeline_writer.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/wav_writer.h"
#include "tools/png/png_io.h"

namespace capture {

namespace {

using platform::retrace_start_ns;

// Thrown from a frame when --to is reached: the rest of the show is not needed.
struct range_done {};

// Native frame rate as a fraction: 25175000 / (800 * 449).
constexpr std::int64_t native_fps_num = 25175000;
constexpr std::int64_t native_fps_den = 359200;
// The view of an --at frame: 4:3, four pixels wide unless --scale says otherwise.
constexpr int default_view_scale = 4;

std::int64_t to_ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9 + 0.5); }

// The last retrace that has begun by time t.
std::int64_t retrace_at(std::int64_t t) {
    std::int64_t n = t * 1007 / 14368000000LL;
    while (retrace_start_ns(n + 1) <= t) ++n;
    while (n > 0 && retrace_start_ns(n) > t) --n;
    return n;
}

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

bool ensure_dir(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = dir + ": " + ec.message();
        return false;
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
        : o_(o), b_(b), view_scaler_(o.scale > 1 ? o.scale : default_view_scale, true), video_scaler_(o.scale, o.aspect) {
        for (const frame_request& r : o.at) at_.insert(r.is_time ? retrace_at(to_ns(r.seconds)) : r.retrace);
        rgb_.resize(320 * 200 * 3);
        if (o.scale > 1 || o.aspect) scaled_.resize(static_cast<std::size_t>(video_scaler_.width()) * video_scaler_.height() * 3);
        view_.resize(static_cast<std::size_t>(view_scaler_.width()) * view_scaler_.height() * 3);
    }

    bool open(std::string* error) {
        if (!o_.frames_dir.empty() && !ensure_dir(o_.frames_dir, error)) return false;
        if (!o_.at.empty() && !ensure_dir(o_.at_dir, error)) return false;
        if (!o_.wav_path.empty() && !wav_.open(o_.wav_path, b_.options().sample_rate, 2, error)) return false;
        if (!o_.log_path.empty()) {
            log_ = std::fopen(o_.log_path.c_str(), "w");
            if (!log_) {
                *error = o_.log_path + ": " + std::strerror(errno);
                return false;
            }
            std::fputs(timeline_header().c_str(), log_);
        }
        if (!o_.hashes_path.empty()) {
            hashes_ = std::fopen(o_.hashes_path.c_str(), "w");
            if (!hashes_) {
                *error = o_.hashes_path + ": " + std::strerror(errno);
                return false;
            }
        }
        if (!o_.video_path.empty()) {
            const std::string ffmpeg = find_ffmpeg();
            if (ffmpeg.empty()) {
                *error = "--out needs the ffmpeg program, which is not installed (Debian package: ffmpeg)";
                return false;
            }
            video_ = std::make_unique<video_encoder>();
            const std::int64_t num = o_.fps_native ? native_fps_num : o_.fps;
            const std::int64_t den = o_.fps_native ? native_fps_den : 1;
            if (!video_->open(ffmpeg, o_.video_x264 ? video_codec::x264 : video_codec::ffv1, o_.video_path, video_scaler_.width(), video_scaler_.height(), num, den,
                              b_.options().sample_rate, error)) {
                video_.reset();
                return false;
            }
        }
        return true;
    }

    void frame(std::int64_t n) {
        const std::int64_t t = retrace_start_ns(n);
        if (!started_ && !finished_ && reached(o_.from, t, true)) {
            started_ = true;
            start_ns_ = t;
        } else if (started_ && !finished_ && o_.to && reached(o_.to, t, false)) {
            finished_ = true;
            throw range_done{};
        }
        if (!started_ || finished_) return;
        const bool need_rgb = !o_.frames_dir.empty() || video_ || at_.count(n);
        if (need_rgb) platform::render_rgb(rgb_.data());
        if (!o_.frames_dir.empty()) check(write_rgb_png(frame_name(o_.frames_dir, "frame-", n, ""), 320, 200, rgb_.data(), &error_));
        if (at_.count(n)) write_at(n);
        if (hashes_) check(std::fputs(frame_hash_line(n, current_frame_hash()).c_str(), hashes_) >= 0);
        if (video_) {
            const std::uint8_t* image = rgb_.data();
            if (!scaled_.empty()) {
                video_scaler_.scale(rgb_.data(), scaled_.data());
                image = scaled_.data();
            }
            if (o_.fps_native) {
                check(video_->write_frame(image));
            } else {
                // Every output frame whose time falls before the next retrace shows this one.
                const std::int64_t next = retrace_start_ns(n + 1);
                while (output_time(video_->frames_written()) < next) check(video_->write_frame(image));
            }
        }
        ++frames_;
        if (bar_) bar_->update(t - start_ns_, frames_);
    }

    void audio(const std::int16_t* samples, std::size_t count) {
        if (!started_ || finished_) return;
        if (!o_.wav_path.empty()) check(wav_.write(samples, count));
        if (video_) check(video_->write_audio(samples, count));
        audio_frames_ += count;
    }

    void scene(const platform::scene_event& e) {
        if (log_) std::fputs(timeline_line(e).c_str(), log_);
    }

    void show_progress(std::int64_t total_ns) { bar_ = std::make_unique<progress_bar>(total_ns); }

    // Closes every output; false when any of them failed.
    bool finish(bool complete, std::int64_t show_ns, std::string* error) {
        std::string e;
        if (!o_.wav_path.empty() && !wav_.close(&e)) fail_with(e);
        if (log_ && std::fclose(log_) != 0) fail_with(o_.log_path + ": could not write the timeline");
        log_ = nullptr;
        if (hashes_ && std::fclose(hashes_) != 0) fail_with(o_.hashes_path + ": could not write the frame hashes");
        hashes_ = nullptr;
        if (video_) {
            if (!error_.empty()) {
                video_->abandon();
            } else if (!video_->finish(&e)) {
                fail_with(e);
            }
        }
        if (bar_) bar_->finish(show_ns - start_ns_, frames_, complete && error_.empty());
        *error = error_;
        return error_.empty();
    }

    std::int64_t frames() const { return video_ ? video_->frames_written() : frames_; }
    std::uint64_t audio_frames() const { return audio_frames_; }

private:
    bool reached(const std::optional<show_point>& p, std::int64_t t, bool if_absent) {
        if (!p) return if_absent;
        if (!p->is_music) return t >= to_ns(p->seconds);
        const auto m = b_.music_at_frame();
        return m && m->position == p->position && m->row == p->row;
    }

    std::int64_t output_time(std::int64_t k) const { return start_ns_ + k * 1000000000LL / o_.fps; }

    void write_at(std::int64_t n) {
        std::array<std::uint8_t, 768> pal8;
        platform::palette_rgb8(pal8.data());
        std::array<rgb8, 256> pal;
        for (int e = 0; e < 256; ++e) pal[e] = {pal8[3 * e], pal8[3 * e + 1], pal8[3 * e + 2]};
        check(write_indexed_png(frame_name(o_.at_dir, "at-", n, ""), 320, 200, platform::frame_buffer.data(), pal, &error_));
        view_scaler_.scale(rgb_.data(), view_.data());
        check(write_rgb_png(frame_name(o_.at_dir, "at-", n, "-view"), view_scaler_.width(), view_scaler_.height(),
                            view_.data(), &error_));
    }

    void check(bool ok) {
        if (!ok && error_.empty()) error_ = "an output could not be written";
    }
    void fail_with(const std::string& e) {
        if (error_.empty()) error_ = e;
    }

    const options& o_;
    platform::virtual_backend& b_;
    frame_scaler view_scaler_, video_scaler_;
    std::set<std::int64_t> at_;
    std::vector<std::uint8_t> rgb_, scaled_, view_;
    wav_writer wav_;
    std::FILE* log_ = nullptr;
    std::FILE* hashes_ = nullptr;
    std::unique_ptr<video_encoder> video_;
    std::unique_ptr<progress_bar> bar_;
    bool started_ = false, finished_ = false;
    std::int64_t start_ns_ = 0, frames_ = 0;
    std::uint64_t audio_frames_ = 0;
    std::string error_;
};

}  // namespace

capture_result run_capture(const options& o) {
    capture_result result;
    const bool progress = o.progress == 1 || (o.progress == -1 && ::isatty(STDERR_FILENO));

    std::int64_t total_ns = 0;
    if (progress) {
        const std::int64_t from = o.from && !o.from->is_music ? to_ns(o.from->seconds) : 0;
        const std::int64_t to = o.to && !o.to->is_music ? to_ns(o.to->seconds) : measure_show_length(o);
        total_ns = std::max<std::int64_t>(to - from, 1);
    }

    platform::virtual_backend b(backend_options(o, false));
    b.set_data_dir(o.data_dir);
    add_faults(b, o);
    recorder rec(o, b);
    std::string error;
    if (!rec.open(&error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        result.status = output_status;
        return result;
    }
    if (progress) rec.show_progress(total_ns);
    b.on_frame = [&rec](std::int64_t n) { rec.frame(n); };
    b.on_audio = [&rec](const std::int16_t* s, std::size_t n) { rec.audio(s, n); };
    b.on_scene = [&rec](const platform::scene_event& e) { rec.scene(e); };

    try {
        result.status = platform::run_show(b, o.show_arguments + 1);
    } catch (const range_done&) {
        // --to reached: the capture is complete; the show need not go on.
        platform::install(nullptr);
        result.status = 0;
    }
    result.show_ns = b.now_ns();
    if (!rec.finish(result.status == 0, result.show_ns, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        if (result.status == 0) result.status = output_status;
    }
    result.frames = rec.frames();
    result.audio_frames = rec.audio_frames();
    return result;
}

}  // namespace capture
