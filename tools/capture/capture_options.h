// The command line of show-capture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/common_backend.h"
#include "platform/virtual_backend.h"

namespace capture {

// A point of the show: seconds of show time, or the first moment the music
// plays a given order position and row.
struct show_point {
    bool is_music = false;
    double seconds = 0;
    int position = 0;
    int row = 0;
};

// A frame asked for by --at: a retrace number, or a time in seconds.
struct frame_request {
    bool is_time = false;
    std::int64_t retrace = 0;
    double seconds = 0;
};

// Times and retrace numbers beyond these are refused: the show cannot run
// longer (--max-seconds has the same bound), and the clock's arithmetic in
// nanoseconds stays far from overflow.
constexpr double max_time_seconds = 1e6;
constexpr std::int64_t max_retrace = 100000000;  // begins at 1426812.3 s
// --pace: passes per second the virtual clock can step by.
constexpr double min_pace = 0.1, max_pace = 100000;

struct options {
    std::string data_dir;           // "" = the current directory
    std::string frames_dir;         // --frames: every frame as PNG
    std::vector<frame_request> at;  // --at: chosen frames
    std::string at_dir = ".";       // where --at frames go (--at-dir)
    std::string wav_path;           // --wav
    std::string log_path;           // --log: the timeline
    std::string hashes_path;        // --hashes: a fingerprint of every frame
    std::string video_path;         // --out: lossless video with the music
    bool video_x264 = true;         // --codec x264 (default) or ffv1
    bool for_sharing = false;       // --for-sharing: H.264 4:2:0 and AAC in MP4
    bool fps_native = true;         // --fps native | 60
    int fps = 60;
    int scale = 1;        // --scale N: the video's pixels
    int view_scale = 4;   // the width of a pixel in --at views (--scale when given)
    bool aspect = false;  // --aspect: 4:3 pixel aspect
    std::optional<show_point> from, to;
    double pace = platform::default_pace;  // 0 = unlimited
    double max_seconds = 3600;
    int show_arguments = 0;          // --show-args N: arguments the show sees
    bool sound_card_present = true;  // --no-sound-card
    platform::menu_answer menu = platform::menu_answer::confirm;
    int menu_error = kit_device_hardware_failure;
    std::vector<platform::kit_fault> faults;  // --fail
    int progress = -1;                        // --progress / --no-progress; -1: on a terminal
    bool help = false;
};

// Parses argv (without the program name). On a usage error returns false
// with a one-line message in *error.
bool parse(const std::vector<std::string>& args, options* out, std::string* error);

// "12.5" or "12.5s" (seconds) or "P:R" (order position and row).
std::optional<show_point> parse_show_point(const std::string& text);
std::optional<frame_request> parse_frame_request(const std::string& text);

const char* usage_text();

}  // namespace capture
