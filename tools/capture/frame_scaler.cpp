/*
 * Enlarges a 320x200 RGB frame by nearest neighbour: the constructor maps each output row to a
 * source row once, and scale() repeats each source pixel scale_ times across each row.
 */
#include "tools/capture/frame_scaler.h"

#include <cstring>

namespace capture {

frame_scaler::frame_scaler(int scale, bool aspect)
    : scale_(scale), width_(320 * scale), height_(aspect ? 240 * scale : 200 * scale) {
    source_row_.resize(static_cast<std::size_t>(height_));
    // Output row y reads source row y*200/height_; with scale 2 and aspect on, height is 480, so
    // row 5 reads row 1000/480 = 2.
    for (int y = 0; y < height_; ++y) source_row_[static_cast<std::size_t>(y)] = y * 200 / height_;
}

void frame_scaler::scale(const std::uint8_t* rgb, std::uint8_t* out) const {
    const std::size_t out_row = static_cast<std::size_t>(width_) * 3;
    int previous = -1;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * out_row;
        const int sy = source_row_[static_cast<std::size_t>(y)];
        // Equal source rows are adjacent and the row above is already complete, so it is copied
        // whole; previous starts at -1, so row 0 never copies.
        if (sy == previous) {
            std::memcpy(dst, dst - out_row, out_row);
            continue;
        }
        previous = sy;
        const std::uint8_t* src = rgb + static_cast<std::size_t>(sy) * 320 * 3;
        for (int x = 0; x < 320; ++x)
            for (int k = 0; k < scale_; ++k, dst += 3) std::memcpy(dst, src + 3 * x, 3);
    }
}

}  // namespace capture
