// Sharp scaling on the processor, for windows with no graphics card behind
// them: the 320x200 picture (already through the palette) to any size in
// one go, as if scaled nearest-neighbour to whole multiples first and then
// smoothly down to the size asked for. Every source pixel keeps hard
// edges; only where a pixel boundary falls inside an output pixel do two
// neighbours blend.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::live {

class sharp_scaler {
public:
    // Output size; both at least 1.
    void configure(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // src: 320x200 pixels 0xAARRGGBB; dst: height rows of `pitch` pixels.
    void scale(const std::uint32_t* src, std::uint32_t* dst, int pitch);

    // One output coordinate: the source pixels it takes and how much of the second (0..256).
    struct tap {
        int a, b, weight_b;
    };
    // The taps for an output of `out` pixels from `in` source pixels scaled by `factor` first.
    static std::vector<tap> taps(int in, int factor, int out);

private:
    int width_ = 0, height_ = 0;
    std::vector<tap> x_taps_, y_taps_;
    // The horizontal taps split up for the inner loop; pure: no blends across.
    std::vector<std::uint16_t> x_a_, x_b_, x_weight_;
    bool x_pure_ = true;
    std::vector<std::uint32_t> rows_;  // the 200 source rows at the output's width
};

}  // namespace platform::live
