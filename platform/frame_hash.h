// A fingerprint of one frame as it is shown: FNV-1a 64 over the 64000
// palette indices in row-major order, then the 256 palette entries as
// 8-bit red, green and blue. Two builds of the show that give the same
// fingerprints for every frame showed the same pictures.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

std::uint64_t frame_hash(const std::uint8_t* indices, const std::uint8_t* palette_rgb8);
// The frame the display shows now (the frame buffer through the DAC).
std::uint64_t current_frame_hash();
// "retrace<TAB>hash" with the hash as 16 lower-case hexadecimal digits.
std::string frame_hash_line(std::int64_t retrace, std::uint64_t hash);

}  // namespace platform
