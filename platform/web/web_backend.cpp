#include "platform/web/web_backend.h"

#include "platform/vga_state.h"
#include "platform/web/web_imports.h"
#include "platform/web/web_menu_screen.h"

namespace platform::web {

namespace {
// The name the menu gives the page's one sound output.
constexpr const char* web_audio_device = "Web Audio";
}  // namespace

// No spin margin: the page's sleep itself returns at the moment asked for.
web_backend::web_backend(web_settings settings)
    : settings_(std::move(settings)),
      retraces_(clock_, 0),
      pacer_(clock_, settings_.pace),
      log_(settings_.timing_log),
      start_ns_(clock_.now_ns()) {
    log_.start(start_ns_);
}

web_backend::~web_backend() { finish(); }

// ---------------------------------------------------------------- display

void web_backend::set_graphics_mode() {
    web_graphics_mode(1);
    graphics_ = true;
    retraces_.restart();
    present(0);  // black from retrace 0
    if (graphics_ns_ < 0) graphics_ns_ = clock_.now_ns();
}

void web_backend::set_text_mode() {
    web_graphics_mode(0);
    graphics_ = false;
}

void web_backend::present(std::int64_t retrace) {
    last_shown_retrace_ = retrace;
    if (!graphics_) return;
    palette_rgb8(palette_.data());
    web_present(static_cast<double>(retrace), frame_buffer.data(), palette_.data());
    ++presents_;
    if (play_ns_ >= 0 && first_frame_ns_ < 0) first_frame_ns_ = clock_.now_ns();
}

void web_backend::present_if_due() {
    const std::int64_t retrace = retraces_.retrace_at(clock_.now_ns());
    if (retrace > last_shown_retrace_) present(retrace);
}

void web_backend::wait_retrace() {
    pacer_.note_retrace_wait();
    audio_.pump(clock_.now_ns());
    const live::retrace_wait w = retraces_.wait();
    log_.retrace(w.retrace, w.start_ns, w.returned_ns);
    // What the show drew before the wait is on screen from this retrace on.
    present(w.retrace);
}

// ---------------------------------------------------------------- music clock

void web_backend::sleep_showing_frames(std::int64_t t) {
    // What was just drawn goes on screen at the next retrace, also when the
    // pace then holds the show back; the music is fed on the way.
    present_if_due();
    retraces_.sleep_until(t, [this] {
        audio_.pump(clock_.now_ns());
        present_if_due();
    });
}

void web_backend::full_screen_drawn() {
    if (!pacer_.paced()) return;  // unlimited: no pacing at all
    sleep_showing_frames(pacer_.draw_done());
}

bool web_backend::kit_play_status(kit_play_status_record* status) {
    const live::pass_pacer::verdict v = pacer_.poll();
    audio_.pump(clock_.now_ns());
    sleep_showing_frames(v.due_ns);
    const bool ok = common_backend::kit_play_status(status);
    if (ok && playing()) {
        log_.poll(clock_.now_ns(), last_heard_frame_, status->position, status->row, v.pass_end, v.busy);
        web_note_status(static_cast<double>(last_shown_retrace_), status->position, status->pattern, status->row);
    }
    return ok;
}

music_status web_backend::heard_status() {
    const std::int64_t now = clock_.now_ns();
    audio_.pump(now);
    return audio_.heard(now, &last_heard_frame_);
}

// ---------------------------------------------------------------- sound

bool web_backend::detect_device() {
    detected_ = settings_.no_sound || web_sound_available() != 0;
    return *detected_;
}

bool web_backend::run_menu(int* error) {
    std::vector<std::string> devices;
    if (web_sound_available()) devices.emplace_back(web_audio_device);
    live::sound_choice preferred;
    preferred.silent = settings_.no_sound || devices.empty();
    if (!preferred.silent) preferred.device = web_audio_device;
    live::config_menu menu(devices, preferred);
    if (run_web_menu(menu) != live::menu_outcome::confirmed) {
        *error = 0;
        return false;
    }
    chosen_ = menu.choice();
    return true;
}

bool web_backend::open_output(int* /*error*/) {
    int rate = 48000, channels = 2, bits = 16;
    int silent_reason = 0;
    if (chosen_) {
        rate = chosen_->rate;
        channels = chosen_->channels;
        bits = chosen_->bits;
        if (chosen_->silent) silent_reason = 1;
    } else if (settings_.no_sound) {
        silent_reason = 1;
    } else {
        if (!detected_) detect_device();
        if (!*detected_) silent_reason = 2;
    }
    audio_.open(rate, channels, bits, silent_reason);
    return true;  // silence is always there to fall back on
}

void web_backend::close_output() { audio_.close(); }

void web_backend::start_playback(music_player* player) {
    play_ns_ = clock_.now_ns();
    audio_.start(player, play_ns_);
    const music_status s = player->status();
    web_note_status(static_cast<double>(last_shown_retrace_), s.position, s.pattern, s.row);
}

void web_backend::stop_playback() { audio_.stop(); }

// ---------------------------------------------------------------- console

void web_backend::console_out(const std::string& text) { web_console(1, text.data(), static_cast<int>(text.size())); }
void web_backend::console_err(const std::string& text) { web_console(2, text.data(), static_cast<int>(text.size())); }

void web_backend::trace_scene(int number, const char* /*name*/, bool begin) { web_note_call(number, begin ? 1 : 0); }

// ---------------------------------------------------------------- the end

void web_backend::on_exit(int /*status*/) { finish(); }

void web_backend::finish() {
    if (finished_) return;
    finished_ = true;
    const web_audio_stats audio = audio_.stats();
    const bool silent = audio_.silent();
    const int rate = audio_.rate();
    const int underruns = silent ? 0 : web_audio_underruns();
    const double latency_ms = silent ? 0.0 : web_audio_output_latency_ms();
    audio_.close();
    graphics_ = false;
    if (!log_.enabled()) return;
    auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    log_.summary("run_ms", ms(clock_.now_ns() - start_ns_));
    if (graphics_ns_ >= 0) log_.summary("start_to_window_ms", ms(graphics_ns_ - start_ns_));
    if (play_ns_ >= 0) log_.summary("start_to_music_ms", ms(play_ns_ - start_ns_));
    if (first_frame_ns_ >= 0) log_.summary("start_to_first_frame_ms", ms(first_frame_ns_ - start_ns_));
    log_.summary("presents", static_cast<double>(presents_));
    log_.summary("pace", settings_.pace);
    if (audio.frames > 0) {
        // The native figures' names, read the page's way: a "buffer" is a
        // chunk sent to the worklet, the latency the output's own.
        const std::uint64_t chunks = audio.chunks > 0 ? audio.chunks : 1;
        log_.summary("audio_rate", rate);
        log_.summary("audio_buffer_frames", static_cast<double>(audio.frames / chunks));
        log_.summary("audio_latency_frames", latency_ms * rate / 1000.0);
        log_.summary("audio_silent", silent ? 1 : 0);
        log_.summary("audio_buffers", static_cast<double>(audio.chunks));
        log_.summary("audio_frames", static_cast<double>(audio.frames));
        log_.summary("audio_max_render_ms", ms(audio.max_render_ns));
        log_.summary("audio_mean_render_ms", ms(audio.total_render_ns) / static_cast<double>(chunks));
        log_.summary("audio_max_gap_ms", ms(audio.max_gap_ns));
        log_.summary("audio_late_buffers", underruns);
        log_.summary("audio_underruns", underruns);
        log_.summary("audio_min_ahead_ms", audio.min_ahead_frames < 0 ? -1.0 : 1000.0 * static_cast<double>(audio.min_ahead_frames) / rate);
    }
    log_.finish();
}

}  // namespace platform::web
