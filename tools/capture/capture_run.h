// One capture of the show: runs it on the virtual back end and sends its
// frames, music and timeline to the outputs the options ask for.
#pragma once

#include "tools/capture/capture_options.h"

namespace capture {

// Exit statuses of the capture's own, beside the show's (0, 1, 255) and
// the time limit (3).
constexpr int usage_status = 2;
constexpr int output_status = 4;

struct capture_result {
    int status = 0;                  // the exit status show-capture ends with
    std::int64_t frames = 0;         // frames recorded (video, or any frame sink)
    std::int64_t show_ns = 0;        // virtual time when the show ended or was stopped
    std::uint64_t audio_frames = 0;  // samples of music recorded
};

// Runs the capture; errors of the outputs go to standard error.
capture_result run_capture(const options& o);

// The whole program after its name: usage errors and errors of the run on
// standard error, --help on standard output; returns the exit status.
int capture_main(const std::vector<std::string>& args);

}  // namespace capture
