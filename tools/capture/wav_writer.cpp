/*
 * Writes a 44-byte PCM header with zero sizes on open and appends interleaved 16-bit samples on
 * each write, counting frames; close seeks back and rewrites the header with the real sizes. A
 * failed write sets failed_, after which write() refuses and close() reports the failure.
 */
#include "tools/capture/wav_writer.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace capture {

namespace {
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// The low half is stored first, so each value lands little-endian as WAV needs.
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}
void header(std::uint8_t* h, int rate, int channels, std::uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, static_cast<std::uint32_t>(channels));
    put32(h + 24, static_cast<std::uint32_t>(rate));
    // Byte rate: 48000 Hz stereo is 48000*2*2 = 192000 bytes a second, and the block align below
    // is 4.
    put32(h + 28, static_cast<std::uint32_t>(rate * channels * 2));
    put16(h + 32, static_cast<std::uint32_t>(channels * 2));
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}
}  // namespace

wav_writer::~wav_writer() {
    if (file_) std::fclose(file_);
}

bool wav_writer::open(const std::string& path, int sample_rate, int channels, std::string* error,
                      const std::string& name) {
    // path_ holds the name used in messages, which need not be the path opened.
    path_ = name.empty() ? path : name;
    channels_ = channels;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        *error = path_ + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t h[44];
    header(h, sample_rate, channels, 0);
    failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
    frames_ = 0;
    rate_storage_ = sample_rate;
    return !failed_;
}

bool wav_writer::write(const std::int16_t* samples, std::size_t frames) {
    if (!file_ || failed_) return false;
    const std::size_t count = frames * static_cast<std::size_t>(channels_);
    // WAV is little-endian; so is every machine this runs on, but say so.
    static_assert(std::endian::native == std::endian::little);
    failed_ = std::fwrite(samples, sizeof(std::int16_t), count, file_) != count;
    frames_ += frames;
    return !failed_;
}

bool wav_writer::close(std::string* error) {
    // Closing an unopened or already closed writer reports only earlier failures.
    if (!file_) return !failed_;
    const std::uint64_t bytes = frames_ * static_cast<std::uint64_t>(channels_) * 2;
    std::uint8_t h[44];
    // The RIFF size is 36 plus the data size and must fit in 32 bits, so data is capped at
    // 0xffffffd0, which makes the RIFF size 0xfffffff4.
    header(h, rate_storage_, channels_, bytes > 0xffffffd0ULL ? 0xffffffd0U : static_cast<std::uint32_t>(bytes));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_ && error) *error = path_ + ": could not write the audio";
    return !failed_;
}

}  // namespace capture
