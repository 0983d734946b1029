/*
 * Runs the show on a virtual clock that moves only through advance_to, called from retrace waits,
 * first draws of a pass and polls. Each move first emits every retrace frame passed, each after
 * the music up to its start has been rendered. It then renders the music up to the new time,
 * keeping audio and frames in step. Pacing rests on state kept between polls: when the last poll
 * returned, whether a retrace was waited for, and how many full-screen draws came since.
 */
#include "platform/virtual_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/vga_state.h"

namespace platform {

virtual_backend::virtual_backend(virtual_options options) : options_(options) {
    const double pace = options_.pace > 0 ? options_.pace : virtual_unlimited_pace;
    // Unlimited pace still needs a finite step. At the default 35 passes a second, the interval is
    // 28571429 ns.
    pace_interval_ns_ = static_cast<std::int64_t>(std::llround(1e9 / pace));
    if (pace_interval_ns_ < 1) pace_interval_ns_ = 1;
    split_passes_ = options_.pace > 0;
}

void virtual_backend::emit_frames_before(std::int64_t t, bool inclusive) {
    // With inclusive set, a retrace starting exactly at t is emitted too; advance_to leaves it for
    // the next move.
    while (inclusive ? retrace_start_ns(next_frame_) <= t : retrace_start_ns(next_frame_) < t) {
        // The music up to the retrace comes out before the frame, so an
        // observer of the frame can ask what is heard at that moment.
        render_audio_to(retrace_start_ns(next_frame_));
        // In text mode frames still pass, unseen, so next_frame_ keeps counting retraces.
        if (graphics_ && on_frame) on_frame(next_frame_);
        ++next_frame_;
    }
}

std::optional<music_status> virtual_backend::music_at_frame() const {
    if (!player_) return std::nullopt;
    return player_->status();
}

void virtual_backend::render_audio_to(std::int64_t t) {
    // No music is due before the play call or at its very instant.
    if (!player_ || t <= play_start_) return;
    const std::uint64_t due = audio_due(t);
    if (due <= audio_frames_) return;
    static thread_local std::vector<std::int16_t> buffer;
    std::uint64_t left = due - audio_frames_;
    while (left > 0) {
        // Rendered in chunks of at most 4800 frames through one reused buffer per thread.
        const std::size_t n = static_cast<std::size_t>(left < 4800 ? left : 4800);
        buffer.resize(n * static_cast<std::size_t>(options_.channels));
        player_->render(buffer.data(), n);
        if (on_audio) on_audio(buffer.data(), n);
        audio_frames_ += n;
        left -= n;
    }
}

std::uint64_t virtual_backend::audio_due(std::int64_t t) const {
    if (play_start_ < 0 || t <= play_start_) return 0;
    const auto rate = static_cast<std::int64_t>(options_.sample_rate);
    // Whole microseconds since the play call times the rate, over a million. At 48000 Hz, 0.5 s
    // gives 500000 * 48000 / 1000000 = 24000 frames. Truncating to microseconds first keeps the
    // product small.
    return static_cast<std::uint64_t>(((t - play_start_) / 1000) * rate / 1000000);
}

void virtual_backend::advance_to(std::int64_t t) {
    if (t <= now_) return;
    const std::int64_t limit = static_cast<std::int64_t>(options_.max_seconds * 1e9);
    // Past the limit, frames and music still come out up to the limit; then show_exit stops the
    // show.
    if (t > limit) {
        emit_frames_before(limit, false);
        render_audio_to(limit);
        now_ = limit;
        console_err("stopped: the show ran past its limit of " + std::to_string(options_.max_seconds) +
                    " seconds of show time (does the music reach every point the show waits for?)\n");
        throw show_exit{time_limit_status};
    }
    emit_frames_before(t, false);
    render_audio_to(t);
    now_ = t;
}

void virtual_backend::set_graphics_mode() {
    // Frames from the next retrace on show the new mode.
    emit_frames_before(now_, false);
    graphics_ = true;
    ++graphics_mode_calls_;
}

void virtual_backend::set_text_mode() {
    // A retrace starting exactly at now still shows the graphics before the switch.
    if (graphics_) emit_frames_before(now_, true);
    graphics_ = false;
}

void virtual_backend::wait_retrace() {
    ++retrace_waits_;
    waited_since_poll_ = true;
    const std::int64_t n = first_retrace_at_or_after(now_);
    // In progress: the retrace that began before now and has not ended.
    if (n > 0 && retrace_start_ns(n - 1) + retrace_length_ns > now_ && n - 1 > last_returned_) {
        last_returned_ = n - 1;
        return;
    }
    // The first retrace at or after now, but never one already returned, so two waits at the same
    // time return in successive retraces.
    std::int64_t m = n > last_returned_ + 1 ? n : last_returned_ + 1;
    advance_to(retrace_start_ns(m));
    last_returned_ = m;
}

void virtual_backend::full_screen_drawn() {
    // The first draw of a pass is on screen for the first half of it.
    if (++draws_since_poll_ == 1 && !waited_since_poll_ && split_passes_ && last_poll_ >= 0)
        advance_to(last_poll_ + pace_interval_ns_ / 2);
}

bool virtual_backend::kit_play_status(kit_play_status_record* status) {
    // A retrace wait has already moved the clock for this pass, and the very first poll
    // (last_poll_ of -1) moves nothing.
    if (!waited_since_poll_ && last_poll_ >= 0) {
        if (draws_since_poll_ > 0) {
            // This poll ends a pass of a scene that draws without waiting
            // for the retrace: the pass takes its share of a second.
            advance_to(last_poll_ + pace_interval_ns_);
        } else {
            // A busy wait polls as good as continuously.
            advance_to(now_ + std::min(busy_poll_step_ns, pace_interval_ns_));
        }
    }
    // The next pass begins here.
    last_poll_ = now_;
    waited_since_poll_ = false;
    draws_since_poll_ = 0;
    const bool ok = common_backend::kit_play_status(status);
    if (ok && on_poll) on_poll(*status);
    return ok;
}

bool virtual_backend::run_menu(int* error) {
    switch (options_.menu) {
        case menu_answer::confirm: return true;
        // Cancel reports no error code.
        case menu_answer::cancel: *error = 0; return false;
        case menu_answer::fail: *error = options_.menu_error; return false;
    }
    // Reached only for a value outside the three answers.
    return false;
}

bool virtual_backend::open_output(int* error) {
    // Rates outside 8000 to 192000 Hz are refused as an unsupported output mode.
    if (options_.sample_rate < 8000 || options_.sample_rate > 192000) {
        *error = kit_unsupported_output_mode;
        return false;
    }
    return true;
}

void virtual_backend::start_playback(music_player* player) {
    player_ = player;
    // Music is counted from the virtual time of the play call, from frame zero.
    play_start_ = now_;
    audio_frames_ = 0;
}

void virtual_backend::stop_playback() {
    // Renders everything due by now before the player is let go; afterwards render_audio_to does
    // nothing.
    render_audio_to(now_);
    player_ = nullptr;
}

music_status virtual_backend::heard_status() {
    // Rendering up to now first makes the status match what has been heard by now.
    render_audio_to(now_);
    return player_->status();
}

void virtual_backend::console_set_unbuffered() {
    if (!options_.capture_console) backend::console_set_unbuffered();
}

void virtual_backend::console_out(const std::string& text) {
    if (options_.capture_console)
        console_text_ += text;
    else
        backend::console_out(text);
}

void virtual_backend::console_err(const std::string& text) {
    if (options_.capture_console)
        error_text_ += text;
    else
        backend::console_err(text);
}

void virtual_backend::on_exit(int /*status*/) {
    // Flushes the last frames and the music so observers get them before show_exit unwinds.
    if (graphics_) emit_frames_before(now_, true);
    render_audio_to(now_);
}

void virtual_backend::trace_scene(int number, const char* name, bool begin) {
    if (!on_scene) return;
    // The music field stays default when nothing plays.
    scene_event e{number, name, begin, now_, {}, player_ != nullptr};
    if (player_) e.music = heard_status();
    on_scene(e);
}

}  // namespace platform
