/*
 * Runs the show on the virtual clock and puts its output on the page. open_output picks the sound
 * sink (the page's, or a clock sink when silent) and makes the player. take_turn waits for the
 * page, and animation_frame answers its frames; both draw the picture that is due and, through
 * note_heard, tell the page of the scene calls and the row at the heard time. Scene calls are held
 * in calls_ and retrace statuses in the ring statuses_ until they are heard. finish runs once: it
 * plays out, lets the sound go and writes the timing summary.
 */
#include "platform/web/web_backend.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/frame_hash.h"
#include "platform/player/clock_sound_sink.h"
#include "platform/vga_state.h"
#include "platform/vga_timing.h"
#include "platform/web/web_imports.h"
#include "platform/web/web_menu_screen.h"

namespace platform::web {

namespace {
// The name the menu gives the page's one sound output.
constexpr const char* web_audio_device = "Web Audio";
// The show's clock never stops a run on the page: a song that could hang
// is refused at load instead.
constexpr double page_max_seconds = 1e8;

// Set by the constructor and cleared by the destructor only while it still points at that backend;
// web_animation_frame reaches the backend through it.
web_backend* the_backend = nullptr;

virtual_options show_clock_options(const web_settings& s) {
    virtual_options o;
    o.pace = s.pace;
    // The pace comes from the settings; the long limit means the clock itself never ends a run on
    // the page.
    o.max_seconds = page_max_seconds;
    return o;
}

std::size_t margin_frames(int rate) {
    // Frames in the margin at the rate: one second at 48000 Hz is 48000 frames, with the product
    // taken in 64 bits before the division.
    return static_cast<std::size_t>(page_margin_ns * static_cast<std::int64_t>(rate) / 1'000'000'000LL);
}
}  // namespace

web_backend* web_backend::current() { return the_backend; }

// performance.now() milliseconds, rounded to whole nanoseconds.
std::int64_t web_backend::host_ns() const { return static_cast<std::int64_t>(std::llround(web_now_ms() * 1e6)); }

web_backend::web_backend(web_settings settings)
    : player_backend(show_clock_options(settings)),
      settings_(std::move(settings)),
      log_(settings_.timing_log),
      start_ns_(host_ns()) {
    log_.start(start_ns_);
    the_backend = this;
}

web_backend::~web_backend() {
    // finish runs here as well, so a backend destroyed without it still plays out and logs; a
    // second call does nothing.
    finish();
    if (the_backend == this) the_backend = nullptr;
}

// ---------------------------------------------------------------- what the show hands over

void web_backend::frame_noted(std::int64_t retrace) {
    // Stored only when the music has a status for this frame, in slot retrace % 128: retrace 130
    // overwrites slot 2. The stored retrace lets a reader tell whether the slot still holds the
    // retrace it wants.
    if (const std::optional<music_status> m = music_at_frame())
        statuses_[static_cast<std::size_t>(retrace) % statuses_.size()] = {retrace, *m};
}

void web_backend::take_turn() {
    // Pending samples go to the page before the wait, so the worklet has them while the show is
    // waiting.
    if (web_sink_) web_sink_->flush();
    ++turns_;
    web_wait_turn();
    // Before a player exists there is no heard time to report.
    if (!player_) return;
    const std::int64_t now = host_ns();
    // No animation frame has taken the pictures (a hidden tab has none):
    // the one due now goes on the canvas, those before it are dropped.
    note_heard(graphics_ && player_->frames().full() ? refresh_screen(now) : player_->heard_show_ns(now));
}

void web_backend::animation_frame(std::int64_t scanout_ns) {
    if (!player_) return;
    // Without graphics, only the heard time is worked out, and no picture is drawn.
    note_heard(graphics_ ? refresh_screen(scanout_ns) : player_->heard_show_ns(scanout_ns));
}

std::int64_t web_backend::refresh_screen(std::int64_t scanout_ns) {
    const player::refresh_outcome r = player_->refresh(scanout_ns);
    if (r.picture) {
        draw(*r.picture);
        player_->picture_on_screen(scanout_ns);
        // first_frame_ns_ records only the first picture drawn once playback has begun.
        if (first_frame_ns_ < 0 && play_ns_ >= 0) first_frame_ns_ = host_ns();
    }
    // Logged whether a picture came or not.
    log_.refresh(scanout_ns, r);
    return r.heard_show_ns;
}

void web_backend::draw(const player::frame& f) {
    // The hash line goes with the picture so the page can compare it with show-capture's.
    const std::string line = frame_hash_line(f.retrace, frame_hash(f.indices.data(), f.palette.data()));
    web_draw(static_cast<double>(f.retrace), f.indices.data(), f.palette.data(), line.c_str());
    ++drawn_;
}

void web_backend::note_heard(std::int64_t heard_show_ns) {
    // The scene order's calls, as they are heard.
    while (!calls_.empty() && calls_.front().time_ns <= heard_show_ns) {
        // Calls were queued in show-time order, so each leaves once its time is heard and the rest
        // wait.
        web_note_call(calls_.front().number, calls_.front().begin ? 1 : 0);
        calls_.pop_front();
    }
    // A turn taken inside an animation frame looks at the time heard now,
    // which is before the time that frame reaches the screen.
    const std::int64_t retrace = last_retrace_begun_by(heard_show_ns);
    // Each retrace is told at most once, and only going forward.
    if (retrace <= noted_retrace_) return;
    // A slot since overwritten by a later retrace fails the check below, and nothing is told.
    const retrace_status& s =
        statuses_[static_cast<std::size_t>(std::max<std::int64_t>(retrace, 0)) % statuses_.size()];
    if (s.retrace != retrace) return;
    noted_retrace_ = retrace;
    web_note_status(static_cast<double>(retrace), s.music.position, s.music.pattern, s.music.row);
}

void web_backend::show_last_picture(const player::refresh_outcome& r) {
    if (r.picture) {
        draw(*r.picture);
        // The host time now stands in for the screen time, since no animation frame comes for this
        // picture.
        player_->picture_on_screen(host_ns());
    }
    log_.refresh(host_ns(), r);
    // No more heard times follow, so every call still held is told now.
    flush_calls();
}

// ---------------------------------------------------------------- display

void web_backend::set_graphics_mode() {
    virtual_backend::set_graphics_mode();
    web_graphics_mode(1);
    graphics_ = true;
    // Only the first switch is kept, for start_to_window_ms.
    if (graphics_ns_ < 0) graphics_ns_ = host_ns();
}

void web_backend::set_text_mode() {
    virtual_backend::set_text_mode();
    // Leaving graphics plays out what is queued while the canvas still shows pictures.
    if (graphics_) play_out(true);
    web_graphics_mode(0);
    graphics_ = false;
}

// ---------------------------------------------------------------- sound

bool web_backend::detect_device() {
    // With no_sound set, the device counts as found, so the show goes on silently.
    detected_ = settings_.no_sound || web_sound_available() != 0;
    return *detected_;
}

bool web_backend::run_menu(int* error) {
    std::vector<std::string> devices;
    if (web_sound_available()) devices.emplace_back(web_audio_device);
    live::sound_choice preferred;
    // The menu starts at silent when no_sound is set or the browser has no Web Audio.
    preferred.silent = settings_.no_sound || devices.empty();
    if (!preferred.silent) preferred.device = web_audio_device;
    live::config_menu menu(devices, preferred);
    // A cancelled menu reports error 0 and returns false; chosen_ keeps its earlier value.
    if (run_web_menu(menu) != live::menu_outcome::confirmed) {
        *error = 0;
        return false;
    }
    chosen_ = menu.choice();
    return true;
}

bool web_backend::open_output(int* error) {
    // These defaults hold unless the menu made a choice.
    int rate = 48000, channels = 2, bits = 16;
    // Without Web Audio the page is silent by itself, and says why.
    bool no_sound_chosen = settings_.no_sound;
    if (chosen_) {
        rate = chosen_->rate;
        channels = chosen_->channels;
        bits = chosen_->bits;
        no_sound_chosen = chosen_->silent;
    }
    use_output_format(rate, channels);
    // If the virtual back end fails to open, nothing of the page's sound is opened.
    if (!virtual_backend::open_output(error)) return false;
    rate_ = rate;
    // Silence is always there to fall back on.
    silent_ = web_audio_open(rate, channels, bits, no_sound_chosen ? 1 : 0) == 0;
    if (silent_) {
        // A silent page gets a clock sink with the same margin; a null web_sink_ makes take_turn
        // and the summary skip the page sink.
        sink_ = std::make_unique<player::clock_sound_sink>(rate, channels, margin_frames(rate));
        web_sink_ = nullptr;
    } else {
        auto sink = std::make_unique<web_sound_sink>(rate, channels, bits, margin_frames(rate));
        // web_sink_ only borrows what sink_ owns.
        web_sink_ = sink.get();
        sink_ = std::move(sink);
    }
    // The player writes to *sink_ and queues up to 96 pictures, one second ahead.
    make_player(*sink_, page_frame_capacity, page_margin_ns);
    return true;
}

void web_backend::close_output() {
    if (player_) {
        play_out(graphics_);
        log_.summarise(*player_);
        log_.summary("audio_rate", rate_);
        log_.summary("audio_silent", silent_ ? 1 : 0);
        log_.summary("audio_latency_ms", silent_ ? 0.0 : web_audio_output_latency_ms());
        if (web_sink_) log_.summary("audio_chunks", static_cast<double>(web_sink_->chunks()));
    }
    // The player, made on *sink_, goes before the sink does.
    player_.reset();
    web_sink_ = nullptr;
    sink_.reset();
    // Only a page that opened sound is told to close.
    if (!silent_) web_audio_close();
    silent_ = true;
}

void web_backend::start_playback(music_player* player) {
    player_backend::start_playback(player);
    const music_status s = player->status();
    // The page hears the status at retrace 0 as playback begins, before any retrace is noted.
    web_note_status(0, s.position, s.pattern, s.row);
}

// ---------------------------------------------------------------- console

void web_backend::console_out(const std::string& text) { web_console(text.data(), static_cast<int>(text.size())); }
// Errors go to the same console as output, in the order they are written.
void web_backend::console_err(const std::string& text) { web_console(text.data(), static_cast<int>(text.size())); }

void web_backend::trace_scene(int number, const char* name, bool begin) {
    virtual_backend::trace_scene(number, name, begin);
    // The show is ahead of what is heard: the page hears of the call when
    // its moment is heard.
    if (player_)
        calls_.push_back({now_ns(), number, begin});
    else
        web_note_call(number, begin ? 1 : 0);
}

void web_backend::flush_calls() {
    // Tells the held calls in the order they were made, whatever their time.
    for (const scene_call& c : calls_) web_note_call(c.number, c.begin ? 1 : 0);
    calls_.clear();
}

// ---------------------------------------------------------------- the end

void web_backend::on_exit(int status) {
    virtual_backend::on_exit(status);
    // Exiting through the virtual back end still plays out and writes the log.
    finish();
}

void web_backend::finish() {
    // finished_ makes each later call, including the destructor's, do nothing.
    if (finished_) return;
    finished_ = true;
    if (player_) {
        play_out(graphics_);
        log_.summarise(*player_);
    }
    flush_calls();
    player_.reset();
    web_sink_ = nullptr;
    sink_.reset();
    if (!silent_) web_audio_close();
    silent_ = true;
    graphics_ = false;
    // The timings below are skipped when the log is off.
    if (!log_.enabled()) return;
    auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    log_.summary("run_ms", ms(host_ns() - start_ns_));
    // A marker still at -1 means that moment never came, and its line is left out.
    if (graphics_ns_ >= 0) log_.summary("start_to_window_ms", ms(graphics_ns_ - start_ns_));
    if (play_ns_ >= 0) log_.summary("start_to_music_ms", ms(play_ns_ - start_ns_));
    if (first_frame_ns_ >= 0) log_.summary("start_to_first_frame_ms", ms(first_frame_ns_ - start_ns_));
    log_.summary("drawn", static_cast<double>(drawn_));
    log_.summary("turns", static_cast<double>(turns_));
    log_.summary("pace", settings_.pace);
    log_.summary("margin_ms", ms(page_margin_ns));
    // Show-clock time, against the host time of run_ms.
    log_.summary("show_ms", ms(now_ns()));
    log_.finish();
}

}  // namespace platform::web

// The page's animation frame (show.js): the time it reaches the screen,
// in performance.now() milliseconds.
extern "C" __attribute__((used, visibility("default"))) void web_animation_frame(double scanout_ms) {
    // Dropped when there is no backend; milliseconds are rounded to nanoseconds.
    if (platform::web::web_backend* b = platform::web::web_backend::current())
        b->animation_frame(static_cast<std::int64_t>(std::llround(scanout_ms * 1e6)));
}

// The page reads the timing log from here (show.js).
extern "C" __attribute__((used, visibility("default"))) const char* web_timing_log_path() {
    // The fixed path that web_settings uses by default.
    return platform::web::timing_log_path;
}
