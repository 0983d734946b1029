#include "platform/live/live_backend.h"

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "platform/frame_hash.h"
#include "platform/live/menu_screen.h"
#include "platform/vga_state.h"

namespace platform::live {

namespace {
// How long before a vertical blank a present that waits for it is made.
constexpr std::int64_t present_lead_ns = 2'000'000;
// Refreshes at the show's own retraces come no closer than this, even
// while what is heard stands still.
constexpr std::int64_t min_refresh_spacing_ns = 2'000'000;
// A present that took this long waited for the vertical blank.
constexpr std::int64_t vsync_wait_ns = 1'000'000;
// The show's clock never stops a live run: a song that could hang is
// refused at load instead.
constexpr double live_max_seconds = 1e8;

virtual_options show_clock_options(const live_settings& s) {
    virtual_options o;
    o.pace = s.pace;  // 0: unlimited
    o.max_seconds = live_max_seconds;
    return o;
}
}  // namespace

live_backend::live_backend(live_settings settings)
    : player_backend(show_clock_options(settings)),
      settings_(std::move(settings)),
      log_(settings_.timing_log),
      start_ns_(monotonic_ns()) {
    if (!log_.start(start_ns_)) throw std::runtime_error("cannot write the timing log " + settings_.timing_log);
    if (!settings_.frame_log.empty()) {
        frame_log_ = std::fopen(settings_.frame_log.c_str(), "w");
        if (!frame_log_) throw std::runtime_error("cannot write the frame log " + settings_.frame_log);
        std::setvbuf(frame_log_, nullptr, _IOLBF, 0);
    }
    // Wake from the sleeps when asked, not up to 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    display_.on_connection_lost([](void* self) { static_cast<live_backend*>(self)->display_lost(); }, this);
}

live_backend::~live_backend() { finish(); }

// ---------------------------------------------------------------- the player

void live_backend::take_turn() {
    const std::int64_t now = monotonic_ns();
    if (!graphics_) {
        sleep_until_ns(now + min_refresh_spacing_ns);
        return;
    }
    const std::int64_t scanout = next_scanout(now);
    // A present that waits for the vertical blank is handed over a little
    // before it; any other shows at once, so it comes at the time itself.
    const std::int64_t wake = scanout - (display_.waits_for_vsync() ? present_lead_ns : 0);
    if (wake > now) sleep_until_ns(wake);
    refresh_window(scanout);
}

std::int64_t live_backend::next_scanout(std::int64_t now) {
    if (settings_.vsync) return refreshes_.next_after(std::max(now, last_scanout_));
    // At the show's own retraces, in the time being heard.
    const std::int64_t at = player_->host_ns_of(retrace_start_ns(next_retrace_), now);
    return std::max({at, now, last_scanout_ + min_refresh_spacing_ns});
}

void live_backend::refresh_window(std::int64_t scanout) {
    last_scanout_ = scanout;
    if (display_.handle_events()) window_closed();
    if (display_.moved_to_another_display()) refreshes_ = player::refresh_schedule(display_.refresh_hz());
    const player::refresh_outcome r = player_->refresh(scanout);
    next_retrace_ = last_retrace_begun_by(r.heard_show_ns) + 1;
    if (r.picture) display_.set_picture(r.picture->indices.data(), r.picture->palette.data());
    if (r.picture || display_.needs_redraw()) {
        const std::int64_t before = monotonic_ns();
        display_.present();
        const std::int64_t after = monotonic_ns();
        if (display_.waits_for_vsync() && after - before > vsync_wait_ns) refreshes_.saw_refresh(after);
        if (r.picture) {
            player_->picture_on_screen(after);
            if (first_frame_ns_ < 0 && play_ns_ >= 0) first_frame_ns_ = after;
            log_picture(*r.picture);
        }
    }
    log_.refresh(scanout, r);
}

void live_backend::show_last_picture(const player::refresh_outcome& r) {
    if (!r.picture) return;
    display_.set_picture(r.picture->indices.data(), r.picture->palette.data());
    display_.present();
    player_->picture_on_screen(monotonic_ns());
    log_picture(*r.picture);
}

void live_backend::log_picture(const player::frame& f) {
    if (frame_log_)
        std::fputs(frame_hash_line(f.retrace, frame_hash(f.indices.data(), f.palette.data())).c_str(), frame_log_);
}

// ---------------------------------------------------------------- display

void live_backend::set_graphics_mode() {
    virtual_backend::set_graphics_mode();
    display_options options;
    options.scale = settings_.scale;
    options.fullscreen = settings_.fullscreen;
    options.headless = settings_.headless;
    options.vsync = settings_.vsync;
    std::string why;
    if (!display_.open(options, &why)) no_display(why);
    graphics_ = true;
    refreshes_ = player::refresh_schedule(display_.refresh_hz());
    if (graphics_ns_ < 0) graphics_ns_ = monotonic_ns();
}

void live_backend::set_text_mode() {
    virtual_backend::set_text_mode();
    if (graphics_) play_out(true);
    display_.close();
    graphics_ = false;
}

void live_backend::check_display_early() {
    if (display_checked_) return;
    display_checked_ = true;
    std::string why;
    if (!display_.start_video(settings_.headless, &why)) no_display(why);
    // The window itself opens in its turn, after the menu.
    display_.close();
}

void live_backend::no_display(const std::string& why) {
    set_text_mode();
    console_err("show: " + why + "; show-capture renders the show to a video without a display\n");
    platform_exit(no_display_status);
}

void live_backend::display_lost() {
    // Called from inside Xlib, which ends the process when this returns:
    // end in order here, music off and the outputs finished, without
    // touching the window again.
    const char* name = std::getenv("DISPLAY");
    console_err(std::string("show: the connection to the display ") + (name ? name : "") +
                " is gone (the window was killed or the display ended)\n");
    closing_ = true;
    finish();
    std::exit(no_display_status);
}

void live_backend::window_closed() {
    // The user ends the show: music off at once, window gone, a normal end.
    closing_ = true;
    kit_close();
    set_text_mode();
    platform_exit(0);
}

// ---------------------------------------------------------------- sound

bool live_backend::detect_device() {
    check_display_early();
    if (settings_.audio_device == "none") {
        detected_ = true;  // silence asked for by name needs no card
        return true;
    }
    int error = 0;
    detected_ =
        sdl_audio_.start(&error) && sdl_audio_.has_sound_card() && sdl_audio_.probe(settings_.audio_device, &error);
    return *detected_;
}

bool live_backend::run_menu(int* error) {
    check_display_early();
    int ignored = 0;
    sdl_audio_.start(&ignored);  // without SDL's audio, "No Sound" is still there to pick
    sound_choice preferred;
    preferred.silent = settings_.audio_device == "none";
    if (!preferred.silent) preferred.device = settings_.audio_device;
    config_menu menu(sdl_audio_.output_devices(), preferred);
    const menu_screen_result r = run_menu_screen(menu);
    if (r.error != 0) {
        *error = r.error;
        return false;
    }
    if (r.outcome != menu_outcome::confirmed) {
        *error = 0;
        return false;
    }
    chosen_ = menu.choice();
    return true;
}

bool live_backend::open_output(int* error) {
    output_request request;
    request.extra_latency_ms = settings_.extra_latency_ms;
    if (chosen_) {
        request.silent = chosen_->silent;
        request.device = chosen_->device;
        request.rate = chosen_->rate;
        request.channels = chosen_->channels;
        request.bits = chosen_->bits;
    } else if (settings_.audio_device == "none") {
        request.silent = true;
    } else {
        // No device chosen: detect one, and play silently when none answers.
        if (!detected_) detect_device();
        request.silent = !*detected_;
        request.device = settings_.audio_device;
    }
    if (!request.silent && !sdl_audio_.start(error)) return false;
    if (!audio_.open(request, player_margin_ns, error)) return false;
    // The show renders its music in the output's own format.
    use_output_format(audio_.rate(), audio_.channels());
    make_player(audio_.sink(), player_frame_capacity, player_margin_ns);
    return true;
}

void live_backend::close_output() {
    if (player_) {
        play_out(graphics_);
        log_.summarise(*player_);
        const output_stats stats = audio_.stats();
        log_.summary("audio_rate", audio_.rate());
        log_.summary("audio_buffer_frames", audio_.buffer_frames());
        log_.summary("audio_latency_frames", static_cast<double>(audio_.latency_frames()));
        log_.summary("audio_silent", audio_.silent() ? 1 : 0);
        log_.summary("audio_buffers", static_cast<double>(stats.buffers));
        log_.summary("audio_max_gap_ms", static_cast<double>(stats.max_gap_ns) / 1e6);
    }
    player_.reset();
    audio_.close();
}

// ---------------------------------------------------------------- the end

void live_backend::on_exit(int status) {
    virtual_backend::on_exit(status);
    finish();
}

void live_backend::finish() {
    if (finished_) return;
    finished_ = true;
    if (player_) {
        play_out(graphics_);
        log_.summarise(*player_);
    }
    player_.reset();
    audio_.close();
    display_.close();
    graphics_ = false;
    sdl_audio_.stop();
    // With the display's connection gone SDL cannot close its side of it.
    if (!display_.connection_lost()) SDL_Quit();
    if (frame_log_) std::fclose(frame_log_);
    frame_log_ = nullptr;
    if (!log_.enabled()) return;
    auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    const std::int64_t end = monotonic_ns();
    log_.summary("run_ms", ms(end - start_ns_));
    if (graphics_ns_ >= 0) log_.summary("start_to_window_ms", ms(graphics_ns_ - start_ns_));
    if (play_ns_ >= 0) log_.summary("start_to_music_ms", ms(play_ns_ - start_ns_));
    if (first_frame_ns_ >= 0) log_.summary("start_to_first_frame_ms", ms(first_frame_ns_ - start_ns_));
    log_.summary("presents", static_cast<double>(display_.presents()));
    log_.summary("pace", settings_.pace);
    log_.summary("vsync", settings_.vsync ? 1 : 0);
    log_.summary("refresh_period_ms", ms(refreshes_.period_ns()));
    log_.summary("show_ms", ms(now_ns()));
    log_.finish();
}

}  // namespace platform::live
