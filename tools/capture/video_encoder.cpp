#include "tools/capture/video_encoder.h"

#include <cstdio>
#include <vector>

namespace capture {

namespace {
// Options that keep ffmpeg's output the same from run to run.
const std::vector<std::string> bitexact = {"-fflags",  "+bitexact", "-flags:v",      "+bitexact",
                                           "-flags:a", "+bitexact", "-map_metadata", "-1"};

// H.264 for sharing: a quality a viewer cannot tell from the lossless video,
// made at a speed that keeps a whole-show capture to minutes.
const char* const sharing_preset = "veryfast";
const char* const sharing_crf = "14";

// A file name handed to ffmpeg is always a file, even if it starts with '-'.
std::string as_file(const std::string& path) { return "file:" + path; }
}  // namespace

bool video_encoder::open(const std::string& ffmpeg, video_codec codec, const std::string& path, const std::string& name,
                         int width, int height, std::int64_t fps_num, std::int64_t fps_den, int sample_rate,
                         std::string* error) {
    ffmpeg_ = ffmpeg;
    path_ = path;
    name_ = name;
    codec_ = codec;
    video_part_ = path + ".part-video.mkv";
    audio_part_ = path + ".part-audio.wav";
    frame_bytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<std::string> args = {"-hide_banner", "-loglevel",
                                     "error",        "-y",
                                     "-f",           "rawvideo",
                                     "-pix_fmt",     "rgb24",
                                     "-video_size",  std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate",   std::to_string(fps_num) + "/" + std::to_string(fps_den),
                                     "-i",           "pipe:0"};
    if (codec == video_codec::ffv1) {
        // FFV1 version 3 with a fixed slice count: the same bitstream
        // whatever the number of threads.
        args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-slices", "4", "-slicecrc", "1", "-g", "1", "-threads",
                                 "2", "-pix_fmt", "bgr0"});
    } else if (codec == video_codec::sharing) {
        // The frames come already enlarged, each pixel a block of several,
        // so that halving the colour resolution (4:2:0) blurs only block
        // edges. BT.709 in the range every player expects, said in the stream.
        args.insert(args.end(), {"-vf",
                                 "scale=out_color_matrix=bt709:out_range=tv:flags=area,format=yuv420p",
                                 "-c:v",
                                 "libx264",
                                 "-preset",
                                 sharing_preset,
                                 "-crf",
                                 sharing_crf,
                                 "-profile:v",
                                 "high",
                                 "-threads",
                                 "2",
                                 "-g",
                                 "120",
                                 "-colorspace",
                                 "bt709",
                                 "-color_primaries",
                                 "bt709",
                                 "-color_trc",
                                 "bt709",
                                 "-color_range",
                                 "tv"});
    } else {
        // Quantiser 0 is lossless; a fixed thread count keeps the output
        // the same on every machine.
        args.insert(args.end(),
                    {"-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast", "-threads", "2", "-pix_fmt", "rgb24"});
    }
    args.insert(args.end(), bitexact.begin(), bitexact.end());
    args.push_back(as_file(video_part_));
    video_ = std::make_unique<ffmpeg_process>();
    if (!video_->start(ffmpeg, args, true, error)) return false;
    if (!audio_.open(audio_part_, sample_rate, 2, error)) {
        abandon();
        return false;
    }
    return true;
}

bool video_encoder::write_frame(const std::uint8_t* rgb) {
    if (failed_) return false;
    failed_ = !video_->write(rgb, frame_bytes_);
    ++frames_;
    return !failed_;
}

bool video_encoder::write_audio(const std::int16_t* samples, std::size_t frames) {
    if (failed_) return false;
    failed_ = !audio_.write(samples, frames);
    return !failed_;
}

bool video_encoder::finish(std::string* error) {
    bool ok = !failed_;
    std::string e;
    if (!video_->finish(&e)) ok = false, *error = name_ + ": " + e;
    if (!audio_.close(&e)) ok = false, *error = name_ + ": the music could not be written";
    if (ok) {
        std::vector<std::string> args = {"-hide_banner", "-loglevel",
                                         "error",        "-y",
                                         "-i",           as_file(video_part_),
                                         "-i",           as_file(audio_part_),
                                         "-map",         "0:v",
                                         "-map",         "1:a",
                                         "-c:v",         "copy"};
        if (codec_ == video_codec::sharing)
            args.insert(args.end(), {"-c:a", "aac", "-b:a", "256k", "-movflags", "+faststart", "-f", "mp4"});
        else
            args.insert(args.end(), {"-c:a", "flac"});
        args.insert(args.end(), bitexact.begin(), bitexact.end());
        args.push_back(as_file(path_));
        ffmpeg_process mux;
        if (!mux.start(ffmpeg_, args, false, error) || !mux.finish(&e)) {
            if (error->empty()) *error = name_ + ": muxing: " + e;
            ok = false;
        }
    } else if (error->empty()) {
        *error = name_ + ": ffmpeg stopped taking frames";
    }
    std::remove(video_part_.c_str());
    std::remove(audio_part_.c_str());
    if (!ok) std::remove(path_.c_str());
    return ok;
}

void video_encoder::abandon() {
    std::string ignored;
    if (video_) video_->finish(&ignored);
    audio_.close(&ignored);
    std::remove(video_part_.c_str());
    std::remove(audio_part_.c_str());
    std::remove(path_.c_str());
}

}  // namespace capture
