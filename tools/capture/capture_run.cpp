#include "tools/capture/capture_run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "show/data_layout.h"
#include "show/run_show.h"
#ifdef SHOW_CAPTURE_HEADLESS
#include "tools/capture/headless_build.h"
#endif
#include "tools/capture/capture_outputs.h"
#include "tools/capture/capture_range.h"
#include "tools/capture/frame_time.h"
#include "tools/files/files.h"

namespace capture {

namespace {

// Thrown from a frame when the recording is complete (--to reached) or
// cannot be (--to before --from): the rest of the show is not needed.
struct range_done {};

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
    run_show(b, o.show_arguments + 1);
    return b.now_ns();
}

// The show's frames and music, through the range, to the outputs.
class recorder {
public:
    recorder(const options& o, platform::virtual_backend& b) : range_(o, b), outputs_(o, b, range_) {}

    capture_outputs& outputs() { return outputs_; }

    void frame(std::int64_t n) {
        switch (range_.frame(n, outputs_.video_frames())) {
            case capture_range::verdict::skip: return;
            case capture_range::verdict::done: throw range_done{};
            case capture_range::verdict::record: outputs_.frame(n); return;
        }
    }

    void audio(const std::int16_t* samples, std::size_t count) {
        if (const auto wanted = range_.audio(count, outputs_.audio_frames())) outputs_.audio(samples, *wanted);
    }

    // What went wrong with the range and the --at frames asked for, once
    // the show has ended: "" when nothing did.
    std::string mistakes(bool show_ended) const {
        const std::string range = range_.mistake();
        return range.empty() ? outputs_.missing_at_frames(show_ended) : range;
    }

private:
    capture_range range_;
    capture_outputs outputs_;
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
    capture_outputs& outputs = rec.outputs();
    if (!outputs.open(&error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        outputs.finish(false, false, false, 0, &error);
        result.status = output_status;
        return result;
    }
    if (progress) outputs.show_progress(total_ns);
    b.on_frame = [&rec](std::int64_t n) { rec.frame(n); };
    b.on_audio = [&rec](const std::int16_t* s, std::size_t n) { rec.audio(s, n); };
    b.on_scene = [&outputs](const platform::scene_event& e) { outputs.scene(e); };

    bool show_ended = true;
    try {
        result.status = run_show(b, o.show_arguments + 1);
    } catch (const range_done&) {
        // --to reached: the capture is complete; the show need not go on.
        platform::install(nullptr);
        result.status = 0;
        show_ended = false;
    }
    result.show_ns = b.now_ns();
    // A mistake in the range or the --at frames shows only now; it is the
    // user's, and leaves no output behind.
    const std::string mistake = result.status == 0 ? rec.mistakes(show_ended) : "";
    if (!mistake.empty()) result.status = usage_status;
    const bool display_ended = show_ended && !b.graphics_mode();
    if (!outputs.finish(result.status == 0, result.status == 0, display_ended, result.show_ns, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        if (result.status == 0) result.status = output_status;
    }
    if (!mistake.empty()) std::fprintf(stderr, "show-capture: %s\n", mistake.c_str());
    result.frames = outputs.frames();
    result.audio_frames = outputs.audio_frames();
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
