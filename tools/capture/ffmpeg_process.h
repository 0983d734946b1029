// The ffmpeg program, started with an argument list (never through a
// shell), optionally fed through its standard input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace capture {

// Where ffmpeg is on PATH, or "" when it is not installed.
std::string find_ffmpeg();

class ffmpeg_process {
public:
    ffmpeg_process() = default;
    ffmpeg_process(const ffmpeg_process&) = delete;
    ffmpeg_process& operator=(const ffmpeg_process&) = delete;
    ~ffmpeg_process();

    // Starts ffmpeg with these arguments (after the program name). With
    // feed_stdin, write() sends bytes to its standard input.
    bool start(const std::string& program, const std::vector<std::string>& args, bool feed_stdin, std::string* error);
    bool write(const void* data, std::size_t size);
    // Closes its input and waits; true when ffmpeg ended with status 0.
    bool finish(std::string* error);

private:
    int pid_ = -1;
    int stdin_fd_ = -1;
};

}  // namespace capture
