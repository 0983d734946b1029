// The web back end: the show on a page, the picture on a canvas and the
// music through Web Audio, in real time.
//
// The show keeps its blocking waits. The few operations that wait (the
// retrace wait, the pace of the passes and the menu's key read) hand the
// browser its turn through imports the build marks as asynchronous, so
// the page draws, plays and answers while the show's stack is put aside.
// Everything else is the live back end's rule: retraces at 70.086 Hz,
// one wait per retrace, and the same pace for scenes that never wait.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/live/config_menu.h"
#include "platform/live/pass_pacer.h"
#include "platform/live/retrace_clock.h"
#include "platform/live/timing_log.h"
#include "platform/common_backend.h"
#include "platform/virtual_backend.h"
#include "platform/web/web_audio.h"
#include "platform/web/web_time_source.h"

namespace platform::web {

struct web_settings {
    double pace = default_pace;       // passes per second of the field scenes
    bool no_sound = false;            // play silently, as if "No Sound" were set up
    std::string timing_log = "/timing.log";  // in the instance's file system
};

class web_backend : public common_backend {
public:
    explicit web_backend(web_settings settings = {});
    ~web_backend() override;

    void set_graphics_mode() override;
    void set_text_mode() override;
    void wait_retrace() override;
    bool kit_play_status(kit_play_status_record* status) override;
    void full_screen_drawn() override;

    void console_set_unbuffered() override {}
    void console_out(const std::string& text) override;
    void console_err(const std::string& text) override;
    void on_exit(int status) override;
    void trace_scene(int number, const char* name, bool begin) override;

    // Writes the timing log and lets the music go; once.
    void finish();

protected:
    bool detect_device() override;
    bool run_menu(int* error) override;
    bool open_output(int* error) override;
    void close_output() override;
    int output_rate() const override { return audio_.rate(); }
    int output_channels() const override { return audio_.channels(); }
    void start_playback(music_player* player) override;
    void stop_playback() override;
    music_status heard_status() override;

private:
    void present(std::int64_t retrace);
    void present_if_due();
    // Sleeps until t, putting each retrace's picture on screen on the way.
    void sleep_showing_frames(std::int64_t t);

    web_settings settings_;
    web_time_source clock_;
    live::retrace_clock retraces_;
    live::pass_pacer pacer_;
    web_audio audio_;
    live::timing_log log_;

    std::optional<live::sound_choice> chosen_;
    std::optional<bool> detected_;
    bool graphics_ = false;
    std::int64_t last_shown_retrace_ = -1;
    std::uint64_t last_heard_frame_ = 0;
    std::array<std::uint8_t, 768> palette_{};
    std::int64_t start_ns_;
    std::int64_t graphics_ns_ = -1, play_ns_ = -1, first_frame_ns_ = -1;
    std::int64_t presents_ = 0;
    bool finished_ = false;
};

}  // namespace platform::web
