// Our stand-in pictures: made for the palette and the scene that shows them,
// and the same bytes on every build.
#include "display/palette_tables.h"
#include "show/data_layout.h"
#include "tools/pictures/pictures_fire.h"
#include "tools/pictures/pictures_full.h"
#include "tools/pictures/pictures_ramp.h"
#include "tools/pictures/standin_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

class StandinPicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { data_ = new std::vector<std::uint8_t>(make_standin_data()); }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }
    static const std::uint8_t* at(std::int32_t offset) { return data_->data() + offset; }

    static std::vector<std::uint8_t>* data_;
};
std::vector<std::uint8_t>* StandinPicturesTest::data_ = nullptr;

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The zoom's decay of one pixel: 0 stays 0, anything else drops by 5 and
// wraps below 0 to the top of the palette.
int decay(int v) { return v == 0 ? 0 : (v - 5) & 255; }

// Whether the trail of index v fades out to 0 without ever wrapping round
// to a brighter index.
bool trail_fades_cleanly(int v) {
    for (int pass = 0; pass < 64 && v != 0; ++pass) {
        const int next = decay(v);
        if (next > v) return false;
        v = next;
    }
    return v == 0;
}

// The same bytes on every build and machine: salvek.dat is made with
// integer arithmetic only. The lettering comes from FreeType and
// DejaVuSans-Bold.ttf, so this checksum holds for the FreeType and
// fonts-dejavu-core versions of our Debian release (FreeType 2.12.1,
// fonts-dejavu-core 2.37); a different version of either may change it.
TEST_F(StandinPicturesTest, DataFileIsCompleteAndHasThePinnedChecksum) {
    ASSERT_EQ(data_->size(), static_cast<std::size_t>(show_data_size));
    EXPECT_EQ(fnv1a(*data_), 0x04999ac61eecad06ull) << std::hex << "checksum 0x" << fnv1a(*data_);
}

TEST_F(StandinPicturesTest, SlideInPicturesAreShadedAcrossTheRamp) {
    std::set<std::vector<std::uint8_t>> distinct;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::uint8_t* p = at(slide_in_picture_offset(k));
        const auto [lo, hi] = std::minmax_element(p, p + small_picture_size);
        // Highlights reach the white end, shadows the dark blue end.
        EXPECT_GE(*hi, 240);
        EXPECT_LE(*lo, 40);
        std::set<int> shades(p, p + small_picture_size);
        EXPECT_GE(shades.size(), 120u) << "a shaded picture uses many ramp steps";
        distinct.insert(std::vector<std::uint8_t>(p, p + small_picture_size));
    }
    EXPECT_EQ(distinct.size(), 3u) << "three different subjects";
}

struct band_case {
    const char* name;
    std::int32_t offset;
};

// Banners stamped by the zoom: a transparent background and bright letters
// whose trails fade out to black.
TEST_F(StandinPicturesTest, ZoomBannersHaveTransparentBackgroundAndBrightLettersWithCleanTrails) {
    for (const band_case& c :
         {band_case{"first", first_banner}, band_case{"second", second_banner}, band_case{"third", third_banner}}) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* p = at(c.offset);
        const int background = static_cast<int>(std::count(p, p + band_picture_size, 0));
        const int bright = static_cast<int>(std::count_if(p, p + band_picture_size, [](int v) { return v >= 160; }));
        EXPECT_GT(background, band_picture_size / 2);
        EXPECT_GT(bright, band_picture_size / 20);
        // Corners and the top and bottom rows are background.
        for (int x = 0; x < 320; ++x) {
            EXPECT_EQ(p[x], 0) << "top row, x " << x;
            EXPECT_EQ(p[99 * 320 + x], 0) << "bottom row, x " << x;
        }
        for (int i = 0; i < band_picture_size; ++i)
            ASSERT_TRUE(trail_fades_cleanly(p[i])) << "index " << int{p[i]} << " at pixel " << i;
    }
}

TEST_F(StandinPicturesTest, StillBannersShowLetteringOnBlack) {
    for (const band_case& c : {band_case{"first", first_still_banner}, band_case{"second", second_still_banner}}) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* p = at(c.offset);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[band_picture_size - 1], 0);
        EXPECT_GT(std::count(p, p + band_picture_size, 0), band_picture_size / 3);
        EXPECT_GT(std::count_if(p, p + band_picture_size, [](int v) { return v >= 200; }), 1500);
    }
    EXPECT_FALSE(
        std::equal(at(first_still_banner), at(first_still_banner) + band_picture_size, at(second_still_banner)));
}

// Under the fire palette entries 1..136 are black: a frame keeps to 0 and
// 137..255, and each frame is a different picture of the countdown.
TEST_F(StandinPicturesTest, AnimationFramesKeepToTheFirePaletteColours) {
    std::set<std::vector<std::uint8_t>> frames;
    for (int n = 1; n <= animation_frame_count; ++n) {
        SCOPED_TRACE(n);
        const std::uint8_t* p = at(animation_frame_offset(n));
        int coloured = 0;
        for (int i = 0; i < band_picture_size; ++i) {
            ASSERT_TRUE(p[i] == 0 || p[i] >= 137) << "index " << int{p[i]} << " at pixel " << i;
            ASSERT_TRUE(trail_fades_cleanly(p[i])) << "index " << int{p[i]} << " at pixel " << i;
            if (p[i] != 0) ++coloured;
        }
        EXPECT_GT(coloured, band_picture_size / 20);
        EXPECT_GT(std::count(p, p + band_picture_size, 0), band_picture_size / 2);
        // Something white-hot in every frame.
        EXPECT_GT(std::count_if(p, p + band_picture_size, [](int v) { return v >= 216; }), 300);
        frames.insert(std::vector<std::uint8_t>(p, p + band_picture_size));
    }
    EXPECT_EQ(frames.size(), 6u);
}

struct full_case {
    const char* name;
    std::int32_t picture, palette;
};

// Water drops, ripples and smears move pixels sideways by a few dozen
// bytes: they show only where neighbouring pixels differ in colour.
TEST_F(StandinPicturesTest, FullScreenPicturesHaveDetailUnderTheirOwnPalette) {
    for (const full_case& c : {full_case{"water", water_picture, water_palette_offset},
                               full_case{"still", still_picture, still_picture_palette_offset},
                               full_case{"smear", smear_picture, smear_palette_offset}}) {
        SCOPED_TRACE(c.name);
        const std::uint8_t* p = at(c.picture);
        const std::uint8_t* pal = at(c.palette);
        auto shown = [pal](int index, int j) { return int{stored_component(pal[3 * index + j])}; };
        std::set<int> used(p, p + full_picture_size);
        EXPECT_GE(used.size(), 64u);
        int edges = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x + 8 < 320; x += 8) {
                const int a = p[y * 320 + x], b = p[y * 320 + x + 8];
                int diff = 0;
                for (int j = 0; j < 3; ++j) diff += std::abs(shown(a, j) - shown(b, j));
                if (diff >= 6) ++edges;
            }
        EXPECT_GT(edges, 200 * 39 / 5) << "at least a fifth of 8-pixel steps change colour visibly";
        // Every index used has a colour the display can tell from black
        // somewhere in the picture (no picture under an all-black palette).
        int visible = 0;
        for (int index : used)
            if (shown(index, 0) + shown(index, 1) + shown(index, 2) > 6) ++visible;
        EXPECT_GT(visible, static_cast<int>(used.size()) * 3 / 4);
    }
}

TEST_F(StandinPicturesTest, StillPicturePaletteStartsBlackForTheClearedScreen) {
    // The still picture scene shows entry 0 on the cleared screen before
    // the picture is copied over it.
    const std::uint8_t* pal = at(still_picture_palette_offset);
    EXPECT_EQ(stored_component(pal[0]) + stored_component(pal[1]) + stored_component(pal[2]), 0);
}

struct angle_case {
    int dx, dy;
    int expected;  // 65536ths of a turn, clockwise from up
};

TEST(StandinPictureMath, ClockwiseAngleFindsTheRightQuadrant) {
    // Screen coordinates: y grows downward.
    for (const angle_case& c :
         {angle_case{0, -10, 0}, angle_case{10, 0, 16384}, angle_case{0, 10, 32768}, angle_case{-10, 0, 49152},
          angle_case{10, -10, 8192}, angle_case{10, 10, 24576}, angle_case{-10, 10, 40960}, angle_case{-10, -10, 57344},
          // 30 degrees right of up: tan = 1/sqrt(3) ~ 577/1000
          angle_case{577, -1000, 5461}}) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        EXPECT_NEAR(pictures::clockwise_angle(c.dx, c.dy), c.expected, 60);  // a third of a degree
    }
}

TEST(StandinPictureMath, FixedPointSineMatchesKnownValues) {
    struct sine_case {
        std::int64_t angle, expected;
    };
    // 65536ths of a turn; results in 16-bit fixed point.
    for (const sine_case& c : {sine_case{0, 0}, sine_case{16384, 65536}, sine_case{32768, 0}, sine_case{49152, -65536},
                               sine_case{5461, 32768}, sine_case{-5461, -32768}, sine_case{65536 + 10923, 56756}}) {
        SCOPED_TRACE(c.angle);
        EXPECT_LE(std::abs(pictures::fix_sin(c.angle) - c.expected), 4) << pictures::fix_sin(c.angle);
    }
    for (std::uint64_t v : {0ull, 1ull, 15ull, 16ull, 17ull, 1ull << 40, (1ull << 40) - 1, 18446744073709551615ull}) {
        const std::uint64_t r = pictures::isqrt(v);
        EXPECT_LE(r * r, v);
        EXPECT_TRUE(r + 1 > 4294967295ull || (r + 1) * (r + 1) > v) << v;
    }
}

}  // namespace
