// The web back end: the show on a page, the picture on a canvas and the
// music through an AudioWorklet. It is a player of the show as
// show-capture plays it, as the window is.
//
// The show runs on the virtual back end's deterministic clock, in the
// page's WebAssembly instance, ahead of what is heard by a bounded
// margin: its music goes to the AudioWorklet, its pictures (only when
// they change) into the player's frame queue. When the show is that far
// ahead it waits for the page's next turn (an animation frame, or word
// from the worklet that it played on), its stack put aside by Asyncify.
// At each animation frame the page asks for the picture of the last
// retrace begun by the heard time at which that frame reaches the screen.
// Only the menu's keys, the opening of the sound and those turns wait.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/live/config_menu.h"
#include "platform/player/player_backend.h"
#include "platform/player/timing_log.h"
#include "platform/web/web_sound_sink.h"

namespace platform::web {

// How far the show runs ahead of what is heard. In a hidden tab the
// browser stops the animation frames and holds timers back to one a
// second (or less), so the music is topped up from the worklet's own
// messages, which come every few milliseconds whatever the tab. A second:
// half of one outlasted tab switches, garbage collections and the first
// compile, but not once the first page of a fresh WebKitGTK on a loaded
// machine; a second holds no more than 71 retraces of pictures.
constexpr std::int64_t page_margin_ns = 1'000'000'000;
// Pictures waiting: the margin's worth and some for late animation frames.
constexpr std::size_t page_frame_capacity = 96;

// The timing log in the instance's file system; the page asks for it by
// web_timing_log_path() (web_imports.h).
inline constexpr char timing_log_path[] = "/timing.log";

struct web_settings {
    double pace = default_pace;                // passes per second of the field scenes
    bool no_sound = false;                     // play silently, as if "No Sound" were set up
    std::string timing_log = timing_log_path;  // in the instance's file system
};

class web_backend : public player::player_backend {
public:
    explicit web_backend(web_settings settings = {});
    ~web_backend() override;

    void set_graphics_mode() override;
    void set_text_mode() override;
    void console_set_unbuffered() override {}
    void console_out(const std::string& text) override;
    void console_err(const std::string& text) override;
    void on_exit(int status) override;
    void trace_scene(int number, const char* name, bool begin) override;

    // The page's animation frame, which reaches the screen at host time
    // `scanout_ns`: puts the picture due then on the canvas.
    void animation_frame(std::int64_t scanout_ns);

    // Plays out what is written, writes the timing log and lets the music
    // go; once.
    void finish();

    // The back end the page's animation frames go to (one at a time).
    static web_backend* current();

protected:
    bool detect_device() override;
    bool run_menu(int* error) override;
    bool open_output(int* error) override;
    void close_output() override;
    void start_playback(music_player* player) override;
    std::int64_t host_ns() const override;
    // The show is far enough ahead: waits for the page's next turn.
    void take_turn() override;
    void show_last_picture(const player::refresh_outcome& r) override;
    // Notes what the music plays at each retrace, for the row heard.
    void frame_noted(std::int64_t retrace) override;

private:
    // Returns the show time heard then, which the picture is for.
    std::int64_t refresh_screen(std::int64_t scanout_ns);
    void draw(const player::frame& f);
    void note_heard(std::int64_t heard_show_ns);
    // Tells the page of every call not yet told.
    void flush_calls();

    web_settings settings_;
    std::unique_ptr<player::sound_sink> sink_;
    web_sound_sink* web_sink_ = nullptr;  // sink_ when the page plays sound
    player::timing_log log_;

    std::optional<live::sound_choice> chosen_;
    std::optional<bool> detected_;
    bool graphics_ = false;
    bool silent_ = true;
    bool finished_ = false;
    int rate_ = 48000;
    // What the music played at each retrace, for the row heard.
    struct retrace_status {
        std::int64_t retrace = -1;
        music_status music;
    };
    std::array<retrace_status, 128> statuses_{};
    std::int64_t noted_retrace_ = -1;  // the latest heard retrace the page was told of
    // Calls of the scene order the show has made and the page has not yet
    // heard, with the show time of each.
    struct scene_call {
        std::int64_t time_ns;
        int number;
        bool begin;
    };
    std::deque<scene_call> calls_;
    std::int64_t start_ns_;
    std::int64_t graphics_ns_ = -1, first_frame_ns_ = -1;
    std::uint64_t turns_ = 0, drawn_ = 0;
};

}  // namespace platform::web
