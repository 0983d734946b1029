#include "platform/live/live_backend.h"

#include <sys/prctl.h>

#include <cstdlib>

#include "platform/live/menu_screen.h"

namespace platform::live {

live_backend::live_backend(live_settings settings)
    : settings_(std::move(settings)),
      retraces_(clock_),
      pacer_(clock_, settings_.pace),
      log_(settings_.timing_log),
      start_ns_(clock_.now_ns()) {
    log_.start(start_ns_);
    // Wake from the retrace sleeps when asked, not up to 50 us later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    display_.on_connection_lost([](void* self) { static_cast<live_backend*>(self)->display_lost(); }, this);
}

live_backend::~live_backend() { finish(); }

// ---------------------------------------------------------------- display

void live_backend::set_graphics_mode() {
    display_options options;
    options.scale = settings_.scale;
    options.fullscreen = settings_.fullscreen;
    options.headless = settings_.headless;
    std::string why;
    if (!display_.open(options, &why)) no_display(why);
    graphics_ = true;
    retraces_.restart();
    last_shown_retrace_ = 0;  // the window opened black in retrace 0
    if (graphics_ns_ < 0) graphics_ns_ = clock_.now_ns();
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
    finish();
    std::exit(no_display_status);
}

void live_backend::set_text_mode() {
    display_.close();
    graphics_ = false;
}

void live_backend::show_frame(std::int64_t retrace) {
    last_shown_retrace_ = retrace;
    if (!graphics_) return;
    if (display_.handle_events()) window_closed();
    display_.present();
    if (play_ns_ >= 0 && first_frame_ns_ < 0) first_frame_ns_ = clock_.now_ns();
}

void live_backend::show_frame_if_due() {
    const std::int64_t retrace = retraces_.retrace_at(clock_.now_ns());
    if (retrace > last_shown_retrace_) show_frame(retrace);
}

void live_backend::wait_retrace() {
    pacer_.note_retrace_wait();
    const retrace_wait w = retraces_.wait();
    log_.retrace(w.retrace, w.start_ns, w.returned_ns);
    // What the show drew before the wait is what the display scans out
    // from this retrace on.
    show_frame(w.retrace);
}

void live_backend::window_closed() {
    // The user ends the show: music off, window gone, a normal end.
    kit_close();
    set_text_mode();
    platform_exit(0);
}

// ---------------------------------------------------------------- music clock

void live_backend::sleep_showing_frames(std::int64_t t) {
    // What was just drawn goes on screen at the next retrace, also when the
    // pace then holds the show back.
    show_frame_if_due();
    if (!graphics_) {
        if (t > clock_.now_ns()) clock_.sleep_until_ns(t);
        return;
    }
    retraces_.sleep_until(t, [this] { show_frame_if_due(); });
}

void live_backend::full_screen_drawn() {
    if (!pacer_.paced()) return;  // unlimited: no pacing at all
    sleep_showing_frames(pacer_.draw_done());
}

bool live_backend::kit_play_status(kit_play_status_record* status) {
    const pass_pacer::verdict v = pacer_.poll();
    sleep_showing_frames(v.due_ns);
    const bool ok = kit_backend::kit_play_status(status);
    if (ok && playing())
        log_.poll(clock_.now_ns(), last_heard_frame_, status->position, status->row, v.pass_end, v.busy);
    return ok;
}

music_status live_backend::heard_status() { return audio_.heard(clock_.now_ns(), &last_heard_frame_); }

// ---------------------------------------------------------------- sound

bool live_backend::detect_device() {
    check_display_early();
    if (settings_.audio_device == "none") {
        detected_ = true;  // silence asked for by name needs no card
        return true;
    }
    int error = 0;
    detected_ = sdl_audio_.start(&error) && sdl_audio_.has_sound_card() &&
                sdl_audio_.probe(settings_.audio_device, &error);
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
    if (!audio_.open(request, error)) return false;
    silent_output_ = audio_.silent();
    return true;
}

void live_backend::close_output() { audio_.close(); }

void live_backend::start_playback(music_player* player) {
    audio_.start(player);
    play_ns_ = clock_.now_ns();
}

void live_backend::stop_playback() { audio_.stop(); }

// ---------------------------------------------------------------- the end

void live_backend::on_exit(int /*status*/) { finish(); }

void live_backend::finish() {
    if (finished_) return;
    finished_ = true;
    const feed_stats audio = audio_.last_stats();
    const feed_format& format = audio_.feed().format();
    const bool had_output = audio.buffers > 0;
    audio_.close();
    display_.close();
    graphics_ = false;
    sdl_audio_.stop();
    // With the display's connection gone SDL cannot close its side of it.
    if (!display_.connection_lost()) SDL_Quit();
    if (!log_.enabled()) return;
    auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    const std::int64_t end = clock_.now_ns();
    log_.summary("run_ms", ms(end - start_ns_));
    if (graphics_ns_ >= 0) log_.summary("start_to_window_ms", ms(graphics_ns_ - start_ns_));
    if (play_ns_ >= 0) log_.summary("start_to_music_ms", ms(play_ns_ - start_ns_));
    if (first_frame_ns_ >= 0) log_.summary("start_to_first_frame_ms", ms(first_frame_ns_ - start_ns_));
    log_.summary("presents", static_cast<double>(display_.presents()));
    log_.summary("pace", settings_.pace);
    if (had_output) {
        log_.summary("audio_rate", format.rate);
        log_.summary("audio_buffer_frames", format.buffer_frames);
        log_.summary("audio_latency_frames", format.latency_frames);
        log_.summary("audio_silent", silent_output_ ? 1 : 0);
        log_.summary("audio_buffers", static_cast<double>(audio.buffers));
        log_.summary("audio_frames", static_cast<double>(audio.frames));
        log_.summary("audio_max_render_ms", ms(audio.max_render_ns));
        log_.summary("audio_mean_render_ms", ms(audio.total_render_ns) / static_cast<double>(audio.buffers));
        log_.summary("audio_max_gap_ms", ms(audio.max_gap_ns));
        log_.summary("audio_late_buffers", static_cast<double>(audio.late_buffers));
    }
    log_.finish();
}

}  // namespace platform::live
