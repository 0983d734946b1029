// Sharp scaling on the processor against the two-step scaling it stands
// for: nearest-neighbour to whole multiples, then a smooth resample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/live/display_layout.h"
#include "platform/live/sharp_scaler.h"

namespace {

using platform::live::sharp_scaler;

// Builds a 320x200 picture from a fixed-seed linear congruential sequence, so every run compares
// the same pixels; the alpha byte is forced to 255 so the alpha check later has something to hold.
std::vector<std::uint32_t> test_picture() {
    std::vector<std::uint32_t> p(320 * 200);
    std::uint32_t x = 7;
    for (auto& v : p) {
        // Unsigned arithmetic wraps modulo 2^32; the top 24 bits of the state, shifted down, fill
        // the three low bytes of the pixel.
        x = x * 1103515245u + 12345u;
        v = 0xff000000u | (x >> 8);
    }
    return p;
}

// Byte c of a packed pixel, 0 being the lowest; the tests compare bytes 0 to 2 and check byte 3 on
// its own.
int channel(std::uint32_t v, int c) { return static_cast<int>((v >> (8 * c)) & 255); }

// The two steps done literally, in floating point.
std::vector<std::uint32_t> reference(const std::vector<std::uint32_t>& src, int w, int h) {
    // The intermediate picture is the source times the whole factors: for 960x720 the factors
    // {3,4} give a 960x800 picture.
    const auto f = platform::live::sharp_scale(w, h);
    const int bw = 320 * f.x, bh = 200 * f.y;
    // Nearest-neighbour lookup into that picture without building it: with f.x = 3, big column 5
    // reads source column 5 / 3 = 1.
    auto big = [&](int x, int y) { return src[static_cast<std::size_t>(y / f.y * 320 + x / f.x)]; };
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int oy = 0; oy < h; ++oy)
        for (int ox = 0; ox < w; ++ox) {
            // Maps the output pixel centre into the big picture: for 720 output rows over 800 big
            // rows, output row 0 lands at 0.5*800/720 - 0.5, about 0.056.
            double u = (ox + 0.5) * bw / w - 0.5, v = (oy + 0.5) * bh / h - 0.5;
            u = std::clamp(u, 0.0, bw - 1.0);
            v = std::clamp(v, 0.0, bh - 1.0);
            const int x0 = static_cast<int>(u), y0 = static_cast<int>(v);
            // At the last row or column both taps are the same pixel, so the fractional weight
            // there no longer changes the result.
            const int x1 = std::min(x0 + 1, bw - 1), y1 = std::min(y0 + 1, bh - 1);
            const double fx = u - x0, fy = v - y0;
            std::uint32_t px = 0xff000000u;
            for (int c = 0; c < 3; ++c) {
                const double top = channel(big(x0, y0), c) * (1 - fx) + channel(big(x1, y0), c) * fx;
                const double bottom = channel(big(x0, y1), c) * (1 - fx) + channel(big(x1, y1), c) * fx;
                // Each channel is blended across, then down, and rounded to nearest; alpha stays
                // 255.
                px |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << (8 * c);
            }
            out[static_cast<std::size_t>(oy * w + ox)] = px;
        }
    return out;
}

TEST(LiveSharpScaler, MatchesNearestThenSmoothToWithinRounding) {
    const auto src = test_picture();
    const struct {
        int w, h;
    } sizes[] = {{960, 720}, {1440, 1080}, {640, 480}, {320, 240}, {1000, 750}, {1280, 960}, {333, 250}};
    for (const auto s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        sharp_scaler scaler;
        scaler.configure(s.w, s.h);
        // Thirteen spare words per row, prefilled with a marker value, catch any write past the
        // row's width.
        const int pitch = s.w + 13;  // rows need not be packed
        std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(s.h), 0x12345678u);
        scaler.scale(src.data(), out.data(), pitch);
        const auto want = reference(src, s.w, s.h);
        int worst = 0, alpha_wrong = 0, pitch_touched = 0;
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                const std::uint32_t got = out[static_cast<std::size_t>(y * pitch + x)];
                for (int c = 0; c < 3; ++c)
                    worst = std::max(
                        worst, std::abs(channel(got, c) - channel(want[static_cast<std::size_t>(y * s.w + x)], c)));
                alpha_wrong += (got >> 24) != 255;
            }
            for (int x = s.w; x < pitch; ++x)
                pitch_touched += out[static_cast<std::size_t>(y * pitch + x)] != 0x12345678u;
        }
        // Weights in 256ths and two truncating steps: off by a few levels at most.
        EXPECT_LE(worst, 3);
        EXPECT_EQ(alpha_wrong, 0);
        EXPECT_EQ(pitch_touched, 0);
    }
}

// At exact multiples (3x3, 1x1 and 5x6 here) there must be no blending at all: every output pixel
// equals its source pixel bit for bit.
TEST(LiveSharpScaler, WholeMultiplesAreExactlyNearestNeighbour) {
    const auto src = test_picture();
    for (const auto& [w, h] : {std::pair{960, 600}, std::pair{320, 200}, std::pair{1600, 1200}}) {
        sharp_scaler scaler;
        scaler.configure(w, h);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        scaler.scale(src.data(), out.data(), w);
        const int fx = w / 320, fy = h / 200;
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differ +=
                    out[static_cast<std::size_t>(y * w + x)] != src[static_cast<std::size_t>(y / fy * 320 + x / fx)];
        EXPECT_EQ(differ, 0) << w << "x" << h;
    }
}

// For 200 rows shown in 720 at factor 4, each output row's tap pair is one source row or two
// neighbours, the pairs only move downward, and together they run from row 0 to row 199.
TEST(LiveSharpScaler, OnlyPixelsOnASourceBoundaryAreBlended) {
    // 960x720: columns are exact (x3), rows 3.6 each; a row of the output
    // blends two source rows only where a boundary falls inside it.
    const auto taps = sharp_scaler::taps(200, 4, 720);
    int blended = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        EXPECT_TRUE(taps[i].b == taps[i].a || taps[i].b == taps[i].a + 1) << i;
        if (i > 0) {
            EXPECT_GE(taps[i].a, taps[i - 1].a) << i;
        }
        blended += taps[i].weight_b != 0;
    }
    EXPECT_EQ(taps.front().a, 0);
    EXPECT_EQ(taps.back().a, 199);
    // 200 is a bound just above the 199 boundaries that lie between 200 source rows.
    EXPECT_LE(blended, 200);  // at most one output row per source boundary
    // 960 columns are exactly 3 times 320, so no column tap carries any weight on its second
    // source column.
    for (const auto& t : sharp_scaler::taps(320, 3, 960)) EXPECT_EQ(t.weight_b, 0);
}

}  // namespace
