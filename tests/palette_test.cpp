// The DAC, the row table and every palette the show loads, including the
// fades retrace by retrace.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/display.h"
#include "display/palette_tables.h"
#include "display/scene_palettes.h"
#include "platform/vga_state.h"
#include "platform/virtual_backend.h"
#include "show/show_data.h"
#include "tests/support/show_fixture.h"

namespace {

using rgb = std::array<std::uint8_t, 3>;

rgb entry(int e) { return platform::dac.entry(e); }

// A virtual back end installed for one test, recording the whole palette
// as shown at every retrace.
class palette_recorder {
public:
    palette_recorder() : backend_(quiet()) {
        platform::install(&backend_);
        set_graphics_mode();
        init_row_offset();
        backend_.on_frame = [this](std::int64_t) {
            std::array<rgb, 256> p;
            for (int e = 0; e < 256; ++e) p[e] = entry(e);
            shown.push_back(p);
        };
    }
    ~palette_recorder() { platform::install(nullptr); }
    // The frames of retraces that have begun and are final.
    void flush() { backend_.set_text_mode(); }
    platform::virtual_backend& backend() { return backend_; }

    std::vector<std::array<rgb, 256>> shown;

private:
    static platform::virtual_options quiet() {
        platform::virtual_options o;
        o.capture_console = true;
        return o;
    }
    platform::virtual_backend backend_;
};

TEST(Dac, WritesEntriesInOrderAndWrapsAfterTheLast) {
    platform::dac.reset();
    dac_set_write_index(0);
    // First pass: entry e gets (e, e+1, e+2) & 63; second pass overwrites.
    for (int pass = 0; pass < 2; ++pass)
        for (int e = 0; e < 256; ++e)
            for (int j = 0; j < 3; ++j) dac_write_component(static_cast<std::uint8_t>((e + j + pass * 7) & 63));
    for (int e : {0, 1, 127, 254, 255})
        EXPECT_EQ(entry(e), (rgb{static_cast<std::uint8_t>((e + 7) & 63), static_cast<std::uint8_t>((e + 8) & 63),
                                 static_cast<std::uint8_t>((e + 9) & 63)}))
            << "entry " << e;

    // A new index starts at the red component of that entry.
    dac_write_component(50);  // red of entry 0 again: the index had wrapped
    dac_set_write_index(255);
    dac_write_component(1);
    dac_write_component(2);
    dac_write_component(3);
    dac_write_component(4);  // wraps to entry 0, red
    EXPECT_EQ(entry(255), (rgb{1, 2, 3}));
    EXPECT_EQ(entry(0)[0], 4);
}

TEST(RowTable, HoldsRowStarts) {
    init_row_offset();
    EXPECT_EQ(row_offset[0], 0);
    EXPECT_EQ(row_offset[1], 320);
    EXPECT_EQ(row_offset[199], 63680);
    for (int y = 0; y < 200; ++y) ASSERT_EQ(row_offset[y], 320 * y);
}

TEST(RampPalette, EntriesRiseFromBlackThroughBlueToWhite) {
    palette_recorder rec;
    set_ramp_palette();
    const std::pair<int, rgb> cases[] = {{0, {0, 0, 0}},      {1, {0, 0, 0}},     {2, {0, 0, 1}},
                                         {127, {0, 0, 63}},   {128, {0, 0, 63}},  {130, {1, 1, 63}},
                                         {254, {63, 63, 63}}, {255, {63, 63, 63}}};
    for (const auto& [e, want] : cases) EXPECT_EQ(entry(e), want) << "entry " << e;
    // Brightness never falls from one entry to the next.
    for (int e = 1; e < 256; ++e)
        for (int j = 0; j < 3; ++j) ASSERT_GE(entry(e)[j], entry(e - 1)[j]) << "entry " << e;
}

TEST(RampPalette, FadeLevelCapsEveryComponent) {
    const std::pair<int, rgb> at_level_10[] = {
        {40, {0, 0, 10}}, {15, {0, 0, 7}}, {130, {1, 1, 10}}, {200, {10, 10, 10}}, {255, {10, 10, 10}}};
    for (const auto& [e, want] : at_level_10) {
        const rgb6 c = ramp_palette_entry(e, 10);
        EXPECT_EQ((rgb{c.red, c.green, c.blue}), want) << "entry " << e;
    }
    for (int e = 0; e < 256; ++e) ASSERT_EQ(ramp_palette_entry(e, 0), (rgb6{0, 0, 0}));
}

TEST(RampPalette, FadesStepOneLevelPerRetraceAndMeetAtFullLevel) {
    palette_recorder rec;
    clear_screen();
    fade_in_ramp_palette();
    fade_out_ramp_palette();
    rec.flush();
    // The first wait returns in retrace 0, which has just begun; then 64
    // levels up and 64 down, one per retrace.
    ASSERT_EQ(rec.shown.size(), 128u);
    EXPECT_EQ(rec.backend().retrace_waits(), 128);
    for (int step = 0; step < 128; ++step) {
        const int level = step < 64 ? step : 127 - step;
        const auto& p = rec.shown[static_cast<std::size_t>(step)];
        for (int e : {0, 15, 40, 127, 130, 200, 255}) {
            const rgb6 c = ramp_palette_entry(e, level);
            ASSERT_EQ(p[e], (rgb{c.red, c.green, c.blue})) << "step " << step << " entry " << e;
        }
    }
    // The last step of the fade-in and the first of the fade-out both show level 63.
    EXPECT_EQ(rec.shown[63], rec.shown[64]);
    // Ends black, entry 255 included.
    EXPECT_EQ(entry(255), (rgb{0, 0, 0}));
}

TEST(RampPalette, ClearScreenLeavesThePaletteAlone) {
    palette_recorder rec;
    set_ramp_palette();
    std::fill(screen, screen + screen_size, 200);
    clear_screen();
    EXPECT_EQ(entry(200), (rgb{36, 36, 63}));
    for (int i = 0; i < screen_size; ++i) ASSERT_EQ(screen[i], 0);
}

TEST(FirePalette, HasItsListedEntries) {
    palette_recorder rec;
    set_fire_palette();
    const std::pair<int, rgb> cases[] = {
        {0, {0, 0, 0}},     {135, {0, 0, 0}},    {136, {0, 0, 0}},   {137, {1, 0, 0}},  {148, {19, 0, 0}},
        {149, {21, 0, 0}},  {175, {63, 0, 0}},   {176, {63, 0, 0}},  {177, {63, 1, 0}}, {215, {63, 63, 0}},
        {216, {63, 63, 0}}, {229, {63, 63, 21}}, {255, {63, 63, 63}}};
    for (const auto& [e, want] : cases) EXPECT_EQ(entry(e), want) << "entry " << e;
    // The ramp values, exactly as listed for k = 0..39.
    const int listed[40] = {0,  1,  3,  4,  6,  8,  9,  11, 12, 14, 16, 17, 19, 21, 22, 24, 25, 27, 29, 30,
                            32, 33, 35, 37, 38, 40, 42, 43, 45, 46, 48, 50, 51, 53, 54, 56, 58, 59, 61, 63};
    for (int k = 0; k < 40; ++k) {
        ASSERT_EQ(entry(136 + k)[0], listed[k]) << k;
        ASSERT_EQ(entry(176 + k)[1], listed[k]) << k;
        ASSERT_EQ(entry(216 + k)[2], listed[k]) << k;
    }
}

class StoredPalettes : public ::testing::Test {
protected:
    void SetUp() override {
        // Stored bytes chosen so that every palette differs from the others.
        std::vector<std::uint8_t> data(show_data_size, 0);
        for (int i = 0; i < 768; ++i) {
            data[water_palette_offset + i] = static_cast<std::uint8_t>(i);
            data[smear_palette_offset + i] = static_cast<std::uint8_t>(255 - i % 256);
            data[still_picture_palette_offset + i] = static_cast<std::uint8_t>((i * 37) & 255);
        }
        fixture::prepare_show_state(data);
    }
};

TEST_F(StoredPalettes, ReachTheDisplayWithTheirTwoLowBitsDropped) {
    const std::pair<int, int> bytes[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {128, 32}, {252, 63}, {255, 63}};
    for (const auto& [b, c] : bytes) EXPECT_EQ(stored_component(static_cast<std::uint8_t>(b)), c) << b;

    palette_recorder rec;
    set_smear_palette();
    for (int e = 0; e < 256; ++e)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(entry(e)[j], (255 - (3 * e + j) % 256) >> 2);
    set_still_picture_palette();
    for (int e = 0; e < 256; ++e)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(entry(e)[j], (((3 * e + j) * 37) & 255) >> 2);
    EXPECT_EQ(rec.backend().retrace_waits(), 0);  // direct loads never wait
}

TEST_F(StoredPalettes, WaterPaletteFadesInFromBlackOneLevelPerRetrace) {
    palette_recorder rec;
    // Entry 85 holds bytes 255, 0, 1; entry 33 holds 99, 100, 101; entry 66 holds 198, 199, 200.
    fade_in_water_palette();
    rec.flush();
    ASSERT_EQ(rec.shown.size(), 64u);
    for (int level = 0; level < 64; ++level) {
        const auto& p = rec.shown[static_cast<std::size_t>(level)];
        ASSERT_EQ(p[85][0], level) << "byte 255 shows as the level";
        ASSERT_EQ(p[33][1], std::min(level, 25)) << "byte 100";
        ASSERT_EQ(p[66][2], std::min(level, 50)) << "byte 200";
    }
    // The last step is the stored palette exactly.
    for (int e = 0; e < 256; ++e)
        for (int j = 0; j < 3; ++j) ASSERT_EQ(entry(e)[j], ((3 * e + j) & 255) >> 2);
}

TEST(BlackPalette, TurnsBlackInTheRetraceItWaitsFor) {
    palette_recorder rec;
    set_ramp_palette();
    wait_retrace();  // retrace 0 shows the ramp
    set_black_palette();
    rec.flush();
    EXPECT_EQ(rec.backend().retrace_waits(), 2);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[0][255], (rgb{63, 63, 63}));
    EXPECT_EQ(rec.shown[1][255], (rgb{0, 0, 0}));
    for (int e = 0; e < 256; ++e) ASSERT_EQ(entry(e), (rgb{0, 0, 0}));
}

}  // namespace
