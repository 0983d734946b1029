// Nearest-neighbour enlargement of a 320x200 RGB frame, optionally to the
// 4:3 picture a monitor showed (pixels 5:6, 320x200 filling a 4:3 screen).
#pragma once

#include <cstdint>
#include <vector>

namespace capture {

class frame_scaler {
public:
    frame_scaler(int scale, bool aspect);
    int width() const { return width_; }
    int height() const { return height_; }
    // rgb: 320x200x3; out: width() x height() x 3.
    void scale(const std::uint8_t* rgb, std::uint8_t* out) const;

private:
    int scale_, width_, height_;
    std::vector<int> source_row_;
};

}  // namespace capture
