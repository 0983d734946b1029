// The virtual back end: the show on a deterministic clock.
//
// Time moves only when the show waits: a retrace wait moves the clock to
// the retrace it returns in; a pass of a scene that never waits for the
// retrace takes 1/pace seconds, its first full-screen draw holding the
// first half and the rest the second, up to the poll that ends it; and a
// poll with nothing drawn and no retrace since the previous one (a busy
// wait) moves it on by a millisecond, as finely as the music player
// follows the rows. Nothing reads the wall clock, so every run gives the
// same frames and the same audio. The music is rendered by the same player as
// on the live back end, in step with the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/common_backend.h"
#include "platform/vga_timing.h"

namespace platform {

constexpr double default_pace = 35.0;                // passes per second
constexpr double virtual_unlimited_pace = 5000.0;    // what "unlimited" means without a wall clock
constexpr std::int64_t busy_poll_step_ns = 1000000;  // between two polls of a busy wait

enum class menu_answer { confirm, cancel, fail };

struct virtual_options {
    double pace = default_pace;  // 0 or less: unlimited
    int sample_rate = 48000;
    int channels = 2;             // 1: the music is rendered in mono
    double max_seconds = 3600.0;  // of show time
    bool sound_card_present = true;
    menu_answer menu = menu_answer::confirm;
    int menu_error = kit_device_hardware_failure;
    bool capture_console = false;  // keep the console text instead of printing it
};

// Exit status when the show runs past max_seconds.
constexpr int time_limit_status = 3;

struct scene_event {
    int number;
    const char* name;
    bool begin;
    std::int64_t time_ns;  // virtual time
    music_status music;    // what the player plays at that time
    bool music_playing;
};

class virtual_backend : public common_backend {
public:
    explicit virtual_backend(virtual_options options = {});

    // Observers; each may be left empty.
    // Retrace n has begun and the image shown after it is final: the frame
    // buffer and DAC (vga_state.h) hold it now.
    std::function<void(std::int64_t retrace)> on_frame;
    // Rendered music, interleaved (stereo unless mono was asked for), in
    // order, as virtual time passes.
    std::function<void(const std::int16_t* samples, std::size_t frames)> on_audio;
    std::function<void(const scene_event&)> on_scene;
    // Every poll of the play status, with what it returned.
    std::function<void(const kit_play_status_record&)> on_poll;

    std::int64_t now_ns() const { return now_; }
    bool graphics_mode() const { return graphics_; }
    int graphics_mode_calls() const { return graphics_mode_calls_; }
    std::int64_t retrace_waits() const { return retrace_waits_; }
    std::int64_t music_start_ns() const { return play_start_; }
    std::uint64_t audio_frames() const { return audio_frames_; }
    const std::string& console_text() const { return console_text_; }
    const std::string& error_text() const { return error_text_; }
    const virtual_options& options() const { return options_; }

    // Inside on_frame: what the player plays as the frame's retrace begins
    // (nullopt before the music starts and after it stops).
    std::optional<music_status> music_at_frame() const;

    // Samples of music due by virtual time t, counted from the play call.
    std::uint64_t audio_due(std::int64_t t) const;

    // Moves the clock on (the show's own waits do this; tests may too).
    void advance_to(std::int64_t t);

    void set_graphics_mode() override;
    void set_text_mode() override;
    void wait_retrace() override;
    bool kit_play_status(kit_play_status_record* status) override;
    void full_screen_drawn() override;

    void console_set_unbuffered() override;
    void console_out(const std::string& text) override;
    void console_err(const std::string& text) override;
    void on_exit(int status) override;
    void trace_scene(int number, const char* name, bool begin) override;

protected:
    bool detect_device() override { return options_.sound_card_present; }
    bool run_menu(int* error) override;
    bool open_output(int* error) override;
    void close_output() override {}
    int output_rate() const override { return options_.sample_rate; }
    int output_channels() const override { return options_.channels; }
    // A back end that opens a real output renders the music in its format.
    void use_output_format(int rate, int channels) {
        options_.sample_rate = rate;
        options_.channels = channels;
    }
    void start_playback(music_player* player) override;
    void stop_playback() override;
    music_status heard_status() override;

private:
    void render_audio_to(std::int64_t t);
    void emit_frames_before(std::int64_t t, bool inclusive);

    virtual_options options_;
    std::int64_t now_ = 0;
    bool graphics_ = false;
    int graphics_mode_calls_ = 0;
    std::int64_t next_frame_ = 0;      // first retrace whose frame is not out yet
    std::int64_t last_returned_ = -1;  // retrace the last wait returned in
    std::int64_t retrace_waits_ = 0;
    bool waited_since_poll_ = true;
    int draws_since_poll_ = 0;
    std::int64_t last_poll_ = -1;  // time the last poll returned at: the pass began there
    std::int64_t pace_interval_ns_;
    bool split_passes_;  // the pace is not unlimited
    music_player* player_ = nullptr;
    std::int64_t play_start_ = -1;
    std::uint64_t audio_frames_ = 0;
    std::string console_text_, error_text_;
};

}  // namespace platform
