// The live back end: the show in a window with the music on the sound
// card, in real time.
//
// Everything runs on the show's thread but the audio: the window is
// presented and its events read at the retrace waits and at the polls of
// the music clock, at most once per retrace. The audio thread renders the
// music and publishes what it handed to the output; the show reads the
// row being heard without ever waiting for it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/live/audio_devices.h"
#include "platform/live/audio_output.h"
#include "platform/live/config_menu.h"
#include "platform/live/live_settings.h"
#include "platform/live/pass_pacer.h"
#include "platform/live/retrace_clock.h"
#include "platform/live/sdl_display.h"
#include "platform/live/time_source.h"
#include "platform/live/timing_log.h"
#include "platform/sound_kit.h"

namespace platform::live {

// Exit status when no window can be opened, or the display goes away
// under the show (the window killed, the X server gone): both are a
// display that failed, where closing the window is the user's own end (0).
constexpr int no_display_status = 1;

class live_backend : public kit_backend {
public:
    explicit live_backend(live_settings settings = {});
    ~live_backend() override;

    void set_graphics_mode() override;
    void set_text_mode() override;
    void wait_retrace() override;
    bool kit_play_status(kit_play_status_record* status) override;
    void full_screen_drawn() override;
    void on_exit(int status) override;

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
    // Reads the window's events and shows the frame, once per retrace.
    void show_frame(std::int64_t retrace);
    void show_frame_if_due();
    // Sleeps until t, showing the frame at each retrace that begins before.
    void sleep_showing_frames(std::int64_t t);
    [[noreturn]] void window_closed();
    // Before the first step that can fail for want of a sound device or a
    // terminal: without a display the show could not go on after it
    // anyway, and the missing display is the news the user needs.
    void check_display_early();
    [[noreturn]] void no_display(const std::string& why);
    [[noreturn]] void display_lost();
    void finish();

    live_settings settings_;
    steady_time_source clock_;
    retrace_clock retraces_;
    pass_pacer pacer_;
    audio_system sdl_audio_;
    audio_output audio_;
    sdl_display display_;
    timing_log log_;

    std::optional<sound_choice> chosen_;  // what the menu confirmed
    std::optional<bool> detected_;        // what the detection found
    bool display_checked_ = false;
    bool graphics_ = false;
    std::int64_t last_shown_retrace_ = -1;
    std::uint64_t last_heard_frame_ = 0;
    std::int64_t start_ns_;
    std::int64_t graphics_ns_ = -1, play_ns_ = -1, first_frame_ns_ = -1;
    bool silent_output_ = false;  // "No Sound": read while the output is open
    bool finished_ = false;
};

}  // namespace platform::live
