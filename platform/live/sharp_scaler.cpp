#include "platform/live/sharp_scaler.h"

#include <algorithm>
#include <cstring>

#include "platform/live/display_layout.h"

namespace platform::live {

namespace {
constexpr int source_w = 320, source_h = 200;

// a and b mixed with b's weight w of 256, each of the three colours at once.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = (((a & 0xff00ffu) * v + (b & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    const std::uint32_t g = (((a & 0x00ff00u) * v + (b & 0x00ff00u) * w) >> 8) & 0x00ff00u;
    return 0xff000000u | rb | g;
}
}  // namespace

std::vector<sharp_scaler::tap> sharp_scaler::taps(int in, int factor, int out) {
    // The middle of output pixel o, in pixels of the whole-multiple image
    // (in * factor wide), less half a pixel: where a smooth filter would
    // sample between two of its pixels' middles.
    std::vector<tap> t(static_cast<std::size_t>(out));
    const std::int64_t big = static_cast<std::int64_t>(in) * factor;
    const std::int64_t den = 2 * static_cast<std::int64_t>(out);
    for (int o = 0; o < out; ++o) {
        const std::int64_t num = (2 * static_cast<std::int64_t>(o) + 1) * big - out;  // position * den
        std::int64_t i = num >= 0 ? num / den : -1;
        std::int64_t frac = num >= 0 ? (num - i * den) * 256 / den : 0;
        if (i < 0) i = 0, frac = 0;
        if (i >= big - 1) i = big - 1, frac = 0;
        const int a = static_cast<int>(i / factor);
        const int b = static_cast<int>((i + 1 < big ? i + 1 : i) / factor);
        t[static_cast<std::size_t>(o)] = {a, b, a == b ? 0 : static_cast<int>(frac)};
    }
    return t;
}

void sharp_scaler::configure(int width, int height) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    const sharp_factors f = sharp_scale(width_, height_);
    x_taps_ = taps(source_w, f.x, width_);
    y_taps_ = taps(source_h, f.y, height_);
    rows_.assign(static_cast<std::size_t>(source_h) * static_cast<std::size_t>(width_), 0);
    x_a_.clear();
    x_b_.clear();
    x_weight_.clear();
    x_pure_ = true;
    for (const tap& t : x_taps_) {
        x_a_.push_back(static_cast<std::uint16_t>(t.a));
        x_b_.push_back(static_cast<std::uint16_t>(t.b));
        x_weight_.push_back(static_cast<std::uint16_t>(t.weight_b));
        if (t.weight_b != 0) x_pure_ = false;
    }
}

void sharp_scaler::scale(const std::uint32_t* src, std::uint32_t* dst, int pitch) {
    const std::size_t w = static_cast<std::size_t>(width_);
    // Each source row once at the output's width...
    for (int y = 0; y < source_h; ++y) {
        const std::uint32_t* in = src + y * source_w;
        std::uint32_t* out = rows_.data() + static_cast<std::size_t>(y) * w;
        if (x_pure_) {
            for (std::size_t x = 0; x < w; ++x) out[x] = in[x_a_[x]];
        } else {
            for (std::size_t x = 0; x < w; ++x) out[x] = mix(in[x_a_[x]], in[x_b_[x]], x_weight_[x]);
        }
    }
    // ...then the output rows from them: most are copies, a few blends.
    for (int y = 0; y < height_; ++y) {
        const tap& t = y_taps_[static_cast<std::size_t>(y)];
        std::uint32_t* out = dst + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
        const std::uint32_t* a = rows_.data() + static_cast<std::size_t>(t.a) * w;
        if (t.weight_b == 0) {
            std::memcpy(out, a, w * sizeof(std::uint32_t));
        } else {
            // Byte by byte (alpha too: 255 stays 255), which vectorises in 16-bit lanes.
            const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
            const auto* pb = reinterpret_cast<const std::uint8_t*>(rows_.data() + static_cast<std::size_t>(t.b) * w);
            auto* po = reinterpret_cast<std::uint8_t*>(out);
            const auto wb = static_cast<std::uint16_t>(t.weight_b);
            const auto wa = static_cast<std::uint16_t>(256 - t.weight_b);
            for (std::size_t i = 0; i < 4 * w; ++i) po[i] = static_cast<std::uint8_t>((pa[i] * wa + pb[i] * wb) >> 8);
        }
    }
}

}  // namespace platform::live
