// A 16-bit PCM WAV file written as the samples come; the header's sizes
// are filled in when the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace capture {

class wav_writer {
public:
    wav_writer() = default;
    wav_writer(const wav_writer&) = delete;
    wav_writer& operator=(const wav_writer&) = delete;
    ~wav_writer();

    // Messages name the file `name`, or `path` when it is empty.
    bool open(const std::string& path, int sample_rate, int channels, std::string* error, const std::string& name = {});
    bool write(const std::int16_t* samples, std::size_t frames);
    // Fills in the sizes and closes; false if anything failed to write.
    bool close(std::string* error);
    std::uint64_t frames_written() const { return frames_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int channels_ = 2;
    std::uint64_t frames_ = 0;
    bool failed_ = false;
    int rate_storage_ = 48000;
};

}  // namespace capture
