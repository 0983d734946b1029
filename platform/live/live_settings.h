// The presentation settings of the show program, from its environment.
//
//   SHOW_PACE              passes per second of the scenes that draw without
//                          waiting for the retrace, or "unlimited"; default 35
//   SHOW_FULLSCREEN        1 to start in full screen (Alt+Enter toggles)
//   SHOW_SCALE             initial window size, 320N x 240N; default to suit the desktop
//   SHOW_AUDIO_DEVICE      output device by SDL's name, or "none" for silence
//   SHOW_AUDIO_LATENCY_MS  output latency beyond SDL's buffer, for drivers
//                          that queue more (Bluetooth, some servers); default 0
//   SHOW_VSYNC             1 (default) to present at the display's own refresh;
//                          0 to present at the show's retraces (70.086 Hz),
//                          for variable-refresh displays and 70 Hz screens
//   SHOW_TIMING_LOG        file to write the timing of every refresh to
//   SHOW_FRAME_LOG         file to write a fingerprint of every picture put
//                          on screen to, as show-capture --hashes writes them
//   SHOW_HEADLESS          1 to play without a picture on purpose (a video
//                          driver that shows nothing is otherwise no display)
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::live {

struct live_settings {
    double pace = 35.0;  // 0: unlimited
    bool fullscreen = false;
    int scale = 0;
    std::string audio_device;  // "" default device; "none" silent output
    double extra_latency_ms = 0;
    bool vsync = true;
    std::string timing_log;
    std::string frame_log;
    bool headless = false;
};

// Each parser: nullopt when the text is not a valid setting. A null or
// empty text gives the default.
std::optional<double> parse_pace(const char* text);
// A null or empty text gives `otherwise`.
std::optional<bool> parse_switch(const char* text, bool otherwise = false);
std::optional<int> parse_scale(const char* text);
std::optional<double> parse_latency_ms(const char* text);

// Reads every setting through `getenv`. On a bad value, nullopt and a
// sentence for the user in *why.
std::optional<live_settings> read_settings(const std::function<const char*(const char*)>& getenv, std::string* why);

}  // namespace platform::live
