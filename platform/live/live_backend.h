// The live back end: the show in a window with the music on the sound
// card. It is a player of the show as show-capture plays it.
//
// The show runs on the virtual back end's deterministic clock, on the
// program's one thread, ahead of what is heard by a small margin: its
// music goes to the sound output, its pictures (only when they change)
// into the player's frame queue. Whenever the show is that far ahead it
// waits here, and the wait is where the window lives: at each refresh of
// the host display it reads the window's events and puts on screen the
// picture of the last retrace begun by the time the refresh is seen,
// in the show time being heard. Only the detection, the menu and the
// opening of the outputs happen in real time, before the show's clock
// starts; the module's load takes no show time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/live/audio_devices.h"
#include "platform/live/audio_output.h"
#include "platform/live/config_menu.h"
#include "platform/live/live_settings.h"
#include "platform/live/monotonic_clock.h"
#include "platform/live/sdl_display.h"
#include "platform/player/player_backend.h"
#include "platform/player/refresh_schedule.h"
#include "platform/player/timing_log.h"

namespace platform::live {

// Exit status when no window can be opened, or the display goes away
// under the show (the window killed, the X server gone): both are a
// display that failed, where closing the window is the user's own end (0).
constexpr int no_display_status = 1;

// How far the show runs ahead of what is heard. Half a second rides out
// the longest stall of the program seen on an overloaded machine (0.43 s
// with two busy loops beside other builds on two cores, where a quarter
// of a second ran dry), costs no more than 36 retraces of pictures held,
// and is heard by nobody: the show's end and a closed window still come
// when they are heard or asked for.
constexpr std::int64_t player_margin_ns = 500'000'000;
// Pictures held at most: the margin's retraces and some to spare.
constexpr std::size_t player_frame_capacity = 64;

class live_backend : public player::player_backend {
public:
    explicit live_backend(live_settings settings = {});
    ~live_backend() override;

    void set_graphics_mode() override;
    void set_text_mode() override;
    void on_exit(int status) override;

protected:
    bool detect_device() override;
    bool run_menu(int* error) override;
    bool open_output(int* error) override;
    void close_output() override;
    std::int64_t host_ns() const override { return monotonic_ns(); }
    // One refresh of the window.
    void take_turn() override;
    void show_last_picture(const player::refresh_outcome& r) override;

private:
    void refresh_window(std::int64_t scanout_ns);
    std::int64_t next_scanout(std::int64_t now_ns);
    void log_picture(const player::frame& f);
    [[noreturn]] void window_closed();
    // Before the first step that can fail for want of a sound device or a
    // terminal: without a display the show could not go on after it
    // anyway, and the missing display is the news the user needs.
    void check_display_early();
    [[noreturn]] void no_display(const std::string& why);
    [[noreturn]] void display_lost();
    void finish();

    live_settings settings_;
    audio_system sdl_audio_;
    audio_output audio_;
    sdl_display display_;
    player::refresh_schedule refreshes_;
    player::timing_log log_;
    std::FILE* frame_log_ = nullptr;

    std::optional<sound_choice> chosen_;  // what the menu confirmed
    std::optional<bool> detected_;        // what the detection found
    bool display_checked_ = false;
    bool graphics_ = false;
    std::int64_t last_scanout_ = -1;
    std::int64_t next_retrace_ = 0;  // without vsync: the retrace the next refresh shows
    std::int64_t start_ns_;
    std::int64_t graphics_ns_ = -1, first_frame_ns_ = -1;
    bool finished_ = false;
};

}  // namespace platform::live
