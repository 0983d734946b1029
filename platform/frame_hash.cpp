/*
 * Fingerprints the displayed frame by folding the frame buffer's palette indices, then the palette
 * as 8-bit RGB, through one running FNV-1a 64 hash. frame_hash_line formats a retrace number and
 * that hash as one log line.
 */
#include "platform/frame_hash.h"

#include <array>
#include <cinttypes>
#include <cstdio>

#include "platform/vga_state.h"

namespace platform {

namespace {
// These are the standard FNV-1a 64-bit offset basis and prime.
constexpr std::uint64_t fnv_offset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnv_prime = 0x100000001b3ULL;

std::uint64_t fnv1a(std::uint64_t h, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= fnv_prime;
    }
    return h;
}
}  // namespace

std::uint64_t frame_hash(const std::uint8_t* indices, const std::uint8_t* palette_rgb8) {
    // The palette hash continues from the index hash rather than starting afresh, so a palette
    // change alone changes the fingerprint. 768 is 256 entries of three bytes.
    return fnv1a(fnv1a(fnv_offset, indices, screen_size), palette_rgb8, 768);
}

std::uint64_t current_frame_hash() {
    std::array<std::uint8_t, 768> pal;
    palette_rgb8(pal.data());
    return frame_hash(frame_buffer.data(), pal.data());
}

std::string frame_hash_line(std::int64_t retrace, std::uint64_t hash) {
    char line[64];
    // %016 pads with zeros, so a hash of 0x1a prints as 000000000000001a. 64 bytes easily holds a
    // 20-character int64, a tab, 16 digits, a newline and the terminator.
    std::snprintf(line, sizeof line, "%" PRId64 "\t%016" PRIx64 "\n", retrace, hash);
    return line;
}

}  // namespace platform
