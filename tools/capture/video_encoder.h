// The video of a capture: frames go to ffmpeg through a pipe as they are
// made (FFV1 or lossless H.264 RGB, or H.264 4:2:0 for sharing), the music
// to a WAV file beside it; at the end ffmpeg puts both into the one file
// (FLAC audio, or AAC for sharing), with every stream bit-exact so that the
// same show gives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/capture/ffmpeg_process.h"
#include "tools/capture/wav_writer.h"

namespace capture {

enum class video_codec {
    ffv1,     // intra-only, the archivists' lossless codec
    x264,     // lossless H.264 in RGB: several times faster, larger for busy scenes
    sharing,  // H.264 High 4:2:0 and AAC in MP4: plays in browsers, phones and editors
};

class video_encoder {
public:
    // Writes `path`, named `name` in messages; fps as a fraction; width x
    // height RGB frames.
    bool open(const std::string& ffmpeg, video_codec codec, const std::string& path, const std::string& name, int width,
              int height, std::int64_t fps_num, std::int64_t fps_den, int sample_rate, std::string* error);
    bool write_frame(const std::uint8_t* rgb);
    bool write_audio(const std::int16_t* samples, std::size_t frames);
    // Finishes both streams and muxes them; removes the parts.
    bool finish(std::string* error);
    // Gives up: stops ffmpeg and removes every file made.
    void abandon();

    std::int64_t frames_written() const { return frames_; }

private:
    std::string ffmpeg_, path_, name_, video_part_, audio_part_;
    video_codec codec_ = video_codec::x264;
    std::size_t frame_bytes_ = 0;
    std::unique_ptr<ffmpeg_process> video_;
    wav_writer audio_;
    std::int64_t frames_ = 0;
    bool failed_ = false;
};

}  // namespace capture
