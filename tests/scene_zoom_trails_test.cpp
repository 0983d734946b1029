// The zoom with decay, the column buffers, and the banner and animation
// scenes against a scripted music clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "display/display.h"
#include "display/palette_tables.h"
#include "platform/vga_state.h"
#include "scenes/zoom_trails.h"
#include "show/data_layout.h"
#include "show/music_clock.h"
#include "tests/support/scripted_clock.h"

namespace {

using platform::music_status;
// Column buffers are column-major: each of the 320 columns holds its 200 rows contiguously, so
// (160, 100) is byte 32100 and (0, 1) is byte 1.
constexpr int col(int x, int y) { return x * 200 + y; }

// ---------------------------------------------------------------- maps

int floor_div10(int a) { return a >= 0 ? a / 10 : -((-a + 9) / 10); }

TEST(ZoomMaps, KnownEntries) {
    scripted::scene_env env(scripted::zero_data());
    struct entry {
        const std::int32_t* map;
        int index, value;
    };
    // Values follow 160 + floor(9 (x - 160) / 10). For x = 150 the offset is -90 / 10 = -9, giving
    // 151. Both 160 and 161 give 160 because 0.9 floors to 0. For x = 0, -1440 / 10 gives 16. For
    // x = 319, 1431 / 10 floors to 143, giving 303.
    const entry entries[] = {{zoom_x_map, 0, 16},    {zoom_x_map, 1, 16},    {zoom_x_map, 150, 151},
                             {zoom_x_map, 160, 160}, {zoom_x_map, 161, 160}, {zoom_x_map, 319, 303},
                             {zoom_y_map, 0, 10},    {zoom_y_map, 90, 91},   {zoom_y_map, 100, 100},
                             {zoom_y_map, 199, 189}};
    // The streamed text names which map failed, since both maps share one entry list.
    for (const entry& e : entries)
        EXPECT_EQ(e.map[e.index], e.value) << (e.map == zoom_x_map ? "zoom_x_map[" : "zoom_y_map[") << e.index << "]";
}

// floor_div10 must round toward minus infinity, not toward zero. For x = 159, 9 * -1 = -9 gives -1
// and so 159; plain integer division would give 0 and so 160.
TEST(ZoomMaps, EqualTheIntegerRuleAtEveryIndex) {
    scripted::scene_env env(scripted::zero_data());
    // Every one of the 320 column and 200 row entries is checked, not just samples.
    for (int x = 0; x < 320; ++x) EXPECT_EQ(zoom_x_map[x], 160 + floor_div10(9 * (x - 160))) << "x = " << x;
    for (int y = 0; y < 200; ++y) EXPECT_EQ(zoom_y_map[y], 100 + floor_div10(9 * (y - 100))) << "y = " << y;
}

// ---------------------------------------------------------------- zoom with decay

struct decay_case {
    std::uint8_t source, result;
};

// Decay subtracts 5 in 8-bit arithmetic from any non-zero index and keeps 0 as 0. So 5 becomes 0,
// 1 becomes 252 (1 - 5 = -4, which is 252 mod 256), and 4 becomes 255.
TEST(ZoomDecay, LowersEveryNonZeroIndexByFiveWrappingBelowFive) {
    scripted::scene_env env(scripted::zero_data());
    const decay_case cases[] = {{0, 0}, {5, 0}, {6, 1}, {12, 7}, {255, 250}, {1, 252}, {2, 253}, {3, 254}, {4, 255}};
    for (const decay_case& c : cases) {
        // Filling the whole source with one value makes every map lookup read that value, so the
        // result does not depend on the maps.
        std::memset(column_buffer_b, c.source, sizeof column_buffer_b);
        // The destination is pre-filled with 0x5A so that any pixel the pass fails to write shows
        // up as a mismatch.
        std::memset(column_buffer_a, 0x5A, sizeof column_buffer_a);
        zoom_decay(column_buffer_b, column_buffer_a);
        for (int i = 0; i < 64000; ++i)
            ASSERT_EQ(column_buffer_a[i], c.result) << "source " << int(c.source) << ", pixel " << i;
        // The pass must only read its source; a change here would corrupt the other buffer of the
        // pair.
        for (int i = 0; i < 64000; ++i) ASSERT_EQ(column_buffer_b[i], c.source) << "the source changed at " << i;
    }
}

// The pixel at column 160, row 100 is its own source and so decays in place.
TEST(ZoomDecay, CentrePixelDecaysInPlaceAndReachesZeroWithinFourWraps) {
    scripted::scene_env env(scripted::zero_data());
    clear_column_buffer(column_buffer_a);
    clear_column_buffer(column_buffer_b);
    column_buffer_b[col(160, 100)] = 12;
    // The trace is 12 → 7 → 2 → 253 (2 - 5 wraps) → 248.
    const std::uint8_t expected[] = {7, 2, 253, 248};
    std::uint8_t* from = column_buffer_b;
    std::uint8_t* to = column_buffer_a;
    for (std::uint8_t e : expected) {
        zoom_decay(from, to);
        EXPECT_EQ(to[col(160, 100)], e);
        // Swapping makes each pass read the previous result, ping-ponging the two buffers.
        std::swap(from, to);
    }
    // Each wrap adds 251, which raises the index by 1 mod 5. From any start, at most four wraps
    // bring the index to a multiple of 5, which then counts down to 0. Start 1 runs 1 → 252 … 2 →
    // 253 … 3 → 254 … 4 → 255 … 5 → 0, which is exactly four wraps.
    for (int start = 1; start < 256; ++start) {
        clear_column_buffer(column_buffer_b);
        column_buffer_b[col(160, 100)] = static_cast<std::uint8_t>(start);
        from = column_buffer_b;
        to = column_buffer_a;
        int wraps = 0, passes = 0;
        // The 1000-pass cap ends the loop even if an index never reached 0, so the failure is
        // reported instead of hanging.
        for (std::uint8_t last = static_cast<std::uint8_t>(start); last != 0 && passes < 1000; ++passes) {
            zoom_decay(from, to);
            const std::uint8_t now = to[col(160, 100)];
            // A rise in value can only come from the wrap below 5, so counting rises counts wraps.
            if (now > last) ++wraps;
            last = now;
            std::swap(from, to);
        }
        EXPECT_LT(passes, 1000) << "index " << start << " never reaches 0";
        EXPECT_LE(wraps, 4) << "index " << start;
    }
}

// A lone source pixel lands on every destination pixel whose maps point at it.
TEST(ZoomDecay, MagnifiesAboutTheCentre) {
    // Each spot lists every destination whose map pair points at the source. Magnification maps
    // two neighbours to one source near the centre: x 160 and 161 both read 160. Corners map
    // singly, as (319, 199) reads (303, 189). Column 15 and (304, 9) lie outside the maps' ranges
    // (16..303 and 10..189), so nothing reads them.
    scripted::scene_env env(scripted::zero_data());
    struct spot {
        int sx, sy;
        std::vector<std::pair<int, int>> lands_on;
    };
    const spot spots[] = {{160, 100, {{160, 100}, {161, 100}, {160, 101}, {161, 101}}},
                          {16, 10, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                          {303, 189, {{319, 199}}},
                          {151, 91, {{150, 90}, {151, 90}, {150, 91}, {151, 91}}},
                          {153, 93, {{153, 93}}},
                          {15, 100, {}},
                          {304, 9, {}}};
    for (const spot& s : spots) {
        clear_column_buffer(column_buffer_b);
        // 100 decays to 95, the value every reached destination must hold.
        column_buffer_b[col(s.sx, s.sy)] = 100;
        zoom_decay(column_buffer_b, column_buffer_a);
        std::vector<std::pair<int, int>> got;
        // Scanning x then y yields the pairs already in sorted order, so only the expected list
        // needs sorting before comparison.
        for (int x = 0; x < 320; ++x)
            for (int y = 0; y < 200; ++y)
                if (column_buffer_a[col(x, y)] != 0) {
                    EXPECT_EQ(column_buffer_a[col(x, y)], 95);
                    got.emplace_back(x, y);
                }
        std::vector<std::pair<int, int>> want = s.lands_on;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "source pixel (" << s.sx << ", " << s.sy << ")";
    }
}

// The zoom pass as the rule states it, pixel by pixel, for any maps.
void plain_zoom_decay(const std::uint8_t* source, std::uint8_t* destination) {
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) {
            // The lookup is column-major, the same as col(): source column zoom_x_map[x], source
            // row zoom_y_map[y].
            const std::uint8_t v = source[zoom_x_map[x] * 200 + zoom_y_map[y]];
            // The cast gives the wrap for indices 1..4.
            destination[x * 200 + y] = v == 0 ? 0 : static_cast<std::uint8_t>(v - 5);
        }
}

// Roughly zero_percent percent of pixels are forced to 0. The byte draw can also yield 0, so the
// zero share is slightly higher.
void fill_random(std::uint8_t* buffer, std::mt19937& rng, int zero_percent) {
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
    for (int i = 0; i < 64000; ++i) buffer[i] = percent(rng) < zero_percent ? 0 : static_cast<std::uint8_t>(byte(rng));
}

TEST(ZoomDecay, MatchesThePlainPassOnRandomBuffersAndMaps) {
    scripted::scene_env env(scripted::zero_data());
    // A fixed seed keeps every run, and any failure, reproducible.
    std::mt19937 rng(7);
    // Static storage keeps these 64000-byte buffers off the stack.
    static std::uint8_t want[64000];
    auto check = [&](const char* what) {
        for (int round = 0; round < 3; ++round) {
            // Rounds with 0, 40 and 80 percent zeros exercise both the zero and the subtracting
            // branch at different mixes.
            fill_random(column_buffer_b, rng, round * 40);
            plain_zoom_decay(column_buffer_b, want);
            zoom_decay(column_buffer_b, column_buffer_a);
            ASSERT_EQ(std::memcmp(want, column_buffer_a, 64000), 0) << what << ", round " << round;
        }
    };
    check("the show's maps");
    // Other maps: shrinking, reversed, constant and random, all in range.
    for (int y = 0; y < 200; ++y) zoom_y_map[y] = 199 - y;
    for (int x = 0; x < 320; ++x) zoom_x_map[x] = x / 2;
    check("reversed rows, halved columns");
    for (int y = 0; y < 200; ++y) zoom_y_map[y] = 37;
    check("one source row");
    for (int y = 0; y < 200; ++y) zoom_y_map[y] = y;
    // Columns alternate between source columns 319 and 318, reaching the very end of the buffer.
    for (int x = 0; x < 320; ++x) zoom_x_map[x] = 319 - x % 2;
    check("the buffer's last two columns, rows as they are");
    std::uniform_int_distribution<int> row(0, 199), column(0, 319);
    for (int y = 0; y < 200; ++y) zoom_y_map[y] = row(rng);
    for (int x = 0; x < 320; ++x) zoom_x_map[x] = column(rng);
    check("random maps");
    // build_zoom_maps is called so the final round runs on the maps it produces rather than the
    // random ones above.
    build_zoom_maps();
    check("the show's maps again");
}

// ---------------------------------------------------------------- blit, stamp, erase

TEST(BlitColumnBuffer, TransposesEveryPixelOntoTheScreen) {
    // Screen memory is row-major (320 y + x), while the column buffer is column-major. The blit
    // must transpose each pixel, and the 0xEE fill exposes any pixel it leaves unwritten.
    scripted::scene_env env(scripted::zero_data());
    std::mt19937 rng(3);
    fill_random(column_buffer_a, rng, 30);
    platform::frame_buffer.fill(0xEE);
    blit_column_buffer(column_buffer_a);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(screen[320 * y + x], column_buffer_a[col(x, y)]) << "(" << x << ", " << y << ")";
}

// A banner with index 0 on a checkerboard of 8x8 cells and values 1..255
// elsewhere.
std::vector<std::uint8_t> checker_banner() {
    // The banner is 100 rows of 320. Cells where x / 8 + r / 8 is odd hold 0, for example x = 8, r
    // = 0. Other pixels hold 1 + (x + r) % 255, which never reaches 0.
    std::vector<std::uint8_t> b(band_picture_size);
    for (int r = 0; r < 100; ++r)
        for (int x = 0; x < 320; ++x)
            b[320 * r + x] = static_cast<std::uint8_t>(((x / 8 + r / 8) % 2) ? 0 : 1 + (x + r) % 255);
    return b;
}

// The banner bytes replace zero data at the given offset, so the scene reads this picture as its
// banner.
std::vector<std::uint8_t> data_with_banner(std::int32_t offset, const std::vector<std::uint8_t>& banner) {
    std::vector<std::uint8_t> d = scripted::zero_data();
    std::copy(banner.begin(), banner.end(), d.begin() + offset);
    return d;
}

// The 100-row banner occupies rows 50..149 of the 200. Stamping writes only its non-zero pixels
// into both buffers, and erasing zeroes only those same pixels. Everywhere else the 0x77 and 0x66
// fills must survive, including the banner's own 0 cells.
TEST(StampAndErase, TouchOnlyTheBannersNonZeroPixelsInBothBuffers) {
    const std::vector<std::uint8_t> banner = checker_banner();
    scripted::scene_env env(data_with_banner(second_banner, banner));
    std::memset(column_buffer_a, 0x77, 64000);
    std::memset(column_buffer_b, 0x66, 64000);
    stamp_banner(second_banner);
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) {
            const bool band = y >= 50 && y < 150;
            const std::uint8_t p = band ? banner[320 * (y - 50) + x] : 0;
            ASSERT_EQ(column_buffer_a[col(x, y)], p ? p : 0x77) << "stamp, a, (" << x << ", " << y << ")";
            ASSERT_EQ(column_buffer_b[col(x, y)], p ? p : 0x66) << "stamp, b, (" << x << ", " << y << ")";
        }
    std::memset(column_buffer_a, 0x77, 64000);
    std::memset(column_buffer_b, 0x66, 64000);
    erase_banner(second_banner);
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) {
            const bool band = y >= 50 && y < 150;
            const std::uint8_t p = band ? banner[320 * (y - 50) + x] : 0;
            ASSERT_EQ(column_buffer_a[col(x, y)], p ? 0 : 0x77) << "erase, a, (" << x << ", " << y << ")";
            ASSERT_EQ(column_buffer_b[col(x, y)], p ? 0 : 0x66) << "erase, b, (" << x << ", " << y << ")";
        }
}

// With both buffers cleared, decay keeps every 0 as 0, so twelve steps must leave buffers and
// screen black.
TEST(ZoomFrameStep, ClearedBuffersStayZero) {
    scripted::scene_env env(scripted::zero_data());
    std::memset(column_buffer_a, 9, 64000);
    std::memset(column_buffer_b, 9, 64000);
    clear_column_buffer(column_buffer_b);
    clear_column_buffer(column_buffer_a);
    platform::frame_buffer.fill(0xEE);
    for (int i = 0; i < 12; ++i) zoom_frame_step();
    for (int i = 0; i < 64000; ++i) {
        ASSERT_EQ(column_buffer_a[i], 0) << i;
        ASSERT_EQ(column_buffer_b[i], 0) << i;
        ASSERT_EQ(screen[i], 0) << i;
    }
    // There are two retrace waits per step and one music poll per step.
    EXPECT_EQ(env.backend.retrace_waits(), 24);
    EXPECT_EQ(env.backend.polls(), 12);
}

// One step shows a and then b, and leaves one zoom pass of b's image in a
// and two in b.
TEST(ZoomFrameStep, ShowsAThenBAndAdvancesBothBuffers) {
    // Random fills in both buffers let the test tell which buffer reached the screen at each wait.
    scripted::scene_env env(scripted::zero_data());
    std::mt19937 rng(11);
    fill_random(column_buffer_a, rng, 20);
    fill_random(column_buffer_b, rng, 20);
    // once is one zoom pass of b's starting image and twice is two; the step must leave these in a
    // and b respectively.
    static std::uint8_t a0[64000], b0[64000], once[64000], twice[64000];
    std::memcpy(a0, column_buffer_a, 64000);
    std::memcpy(b0, column_buffer_b, 64000);
    plain_zoom_decay(b0, once);
    plain_zoom_decay(once, twice);
    std::vector<std::array<std::uint8_t, screen_size>> shown;
    // Each retrace wait records the frame buffer. Entry 0 is the screen before the step drew
    // anything, and entry 1 is buffer a.
    env.backend.on_retrace = [&] { shown.push_back(platform::frame_buffer); };
    zoom_frame_step();
    // The step's second frame is captured here, after it returns, giving three entries in all.
    shown.push_back(platform::frame_buffer);
    ASSERT_EQ(shown.size(), 3u);
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) {
            ASSERT_EQ(shown[1][320 * y + x], a0[col(x, y)]) << "first frame, (" << x << ", " << y << ")";
            ASSERT_EQ(shown[2][320 * y + x], b0[col(x, y)]) << "second frame, (" << x << ", " << y << ")";
        }
    EXPECT_EQ(std::memcmp(column_buffer_a, once, 64000), 0);
    EXPECT_EQ(std::memcmp(column_buffer_b, twice, 64000), 0);
    EXPECT_EQ(env.backend.polls(), 1);
    // Both frames are shown before the step polls the music clock.
    EXPECT_EQ(env.backend.waits_before_poll[0], 2);
}

// ---------------------------------------------------------------- the banner scene

// The frames of a scene, two per step, as the display shows them.
struct scene_frames {
    // Entry 0 is whatever was on screen when the scene started; frame(k) skips it.
    std::vector<std::array<std::uint8_t, screen_size>> frames;
    void record(scripted::clock_backend& b) {
        b.on_retrace = [this] {
            // The first wait of a step shows what the previous step drew last.
            frames.push_back(platform::frame_buffer);
        };
    }
    // Frame k (0-based) of the scene: the screen at wait k + 1. The last
    // step's second frame never reaches a retrace: the scene clears the
    // screen first.
    const std::array<std::uint8_t, screen_size>& frame(std::size_t k) const { return frames.at(k + 1); }
    // Leaving out entry 0 makes count() the number of scene frames, or 0 before any wait.
    std::size_t count() const { return frames.empty() ? 0 : frames.size() - 1; }
};

TEST(ZoomTrailBanner, FirstFrameShowsTheBannerAloneOnBlack) {
    const std::vector<std::uint8_t> banner = checker_banner();
    scripted::scene_env env(data_with_banner(first_banner, banner));
    // Junk in both buffers checks that the scene clears them before drawing its first frame.
    std::memset(column_buffer_a, 0x33, 64000);  // whatever an earlier scene left
    std::memset(column_buffer_b, 0x44, 64000);
    platform::frame_buffer.fill(0xEE);
    env.backend.script = scripted::steady_song(3, 60);
    scene_frames f;
    f.record(env.backend);
    zoom_trail_banner(first_banner, 1);
    const auto& first = f.frame(0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t want = (y >= 50 && y < 150) ? banner[320 * (y - 50) + x] : 0;
            ASSERT_EQ(first[320 * y + x], want) << "(" << x << ", " << y << ")";
        }
    // Later frames show trails where the banner has index 0.
    const auto& later = f.frame(4);
    int trail_pixels = 0;
    for (int y = 50; y < 150; ++y)
        for (int x = 0; x < 320; ++x)
            if (banner[320 * (y - 50) + x] == 0 && later[320 * y + x] != 0) ++trail_pixels;
    // Zoom passes carry banner values into the banner's 0 cells, so a later frame shows many
    // non-zero pixels there.
    EXPECT_GT(trail_pixels, 1000);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(screen[i], 0) << "the scene ends on a cleared screen, pixel " << i;
}

// stamp_steps and erase_steps count the steps of each phase. last_read is the music status whose
// position and row the scene must have read last.
struct banner_case {
    const char* name;
    int n;
    scripted::clock_script script;
    int stamp_steps, erase_steps;
    music_status last_read;
};

// GoogleTest calls this to print a case by name instead of dumping its bytes.
void PrintTo(const banner_case& c, std::ostream* os) { *os << c.name; }

class BannerPhases : public ::testing::TestWithParam<banner_case> {};

// A banner pixel shows its own value in a stamping step's frames and black
// in an erasing step's frames.
TEST_P(BannerPhases, StampUntilTheTargetPositionThenEraseUntilRow32) {
    const banner_case& c = GetParam();
    const std::vector<std::uint8_t> banner = checker_banner();
    scripted::scene_env env(data_with_banner(third_banner, banner));
    env.backend.script = c.script;
    scene_frames f;
    f.record(env.backend);
    zoom_trail_banner(third_banner, c.n);

    const int steps = c.stamp_steps + c.erase_steps;
    // Every step waits for two retraces.
    ASSERT_EQ(env.backend.retrace_waits(), 2 * steps);
    ASSERT_EQ(env.backend.polls(), 1 + steps);  // the target's poll, then one per step
    EXPECT_EQ(music_position, c.last_read.position);
    EXPECT_EQ(music_row, c.last_read.row);
    // Steps before stamp_steps must show banner pixels at their value; later steps show them
    // black.
    for (int step = 0; step < steps; ++step) {
        const bool stamping = step < c.stamp_steps;
        for (int k : {2 * step, 2 * step + 1}) {
            // The last step's second frame is never recorded, so the loop stops at count().
            if (k >= static_cast<int>(f.count())) break;
            const auto& shown = f.frame(static_cast<std::size_t>(k));
            for (int y = 50; y < 150; ++y)
                for (int x = 0; x < 320; ++x) {
                    const std::uint8_t p = banner[320 * (y - 50) + x];
                    if (p == 0) continue;
                    // Only non-zero banner pixels are checked, since trails may fill the banner's
                    // 0 cells with anything.
                    ASSERT_EQ(shown[320 * y + x], stamping ? p : 0)
                        << c.name << ": step " << step << ", frame " << k << ", (" << x << ", " << y << ")";
                }
        }
    }
}

// The last argument names each instance by its case name.
INSTANTIATE_TEST_SUITE_P(
    Scenes, BannerPhases,
    ::testing::Values(
        // From row 60 of position 3: rows 61, 62, 63 and row 0 of 4 end
        // the stamping; rows 1..32 of 4 the erasing.
        banner_case{"n1_late_in_a_position", 1, scripted::steady_song(3, 60), 4, 32, {4, 4, 32, -1}},
        // From row 45 of 0: 18 more rows of 0, 64 of 1, row 0 of 2; then 32.
        banner_case{"n2_first_banner", 2, scripted::steady_song(0, 45), 19 + 64, 32, {2, 2, 32, -1}},
        // Three rows a poll from row 61: position 6 is read at once (row 0);
        // rows 3, 6, .., 30, 33, .. miss 32, which comes round in position
        // 7 (2, 5, .., 32): 21 + 11 erasing steps.
        banner_case{"row_32_missed_comes_round", 1, scripted::steady_song(5, 61, 3), 1, 21 + 11, {7, 7, 32, -1}},
        // Target read on row 32 itself: the erasing still runs a step, and
        // goes on to row 32 of the next pattern.
        banner_case{"each_phase_at_least_one_step",
                    1,
                    scripted::reads({{2, 2, 10, -1}, {3, 3, 32, -1}, {3, 3, 40, -1}, {4, 4, 32, -1}}),
                    1,
                    2,
                    {4, 4, 32, -1}}),
    [](const ::testing::TestParamInfo<banner_case>& i) { return i.param.name; });

// ---------------------------------------------------------------- the animation scene

// Animation frame n (1..6) is index 140 + 10 n everywhere, so a stamping
// step's first frame says in its band which frame was stamped.
std::vector<std::uint8_t> animation_data() {
    // The frames take values 150, 160 .. 200, one per frame offset, all band_picture_size long.
    std::vector<std::uint8_t> d = scripted::zero_data();
    for (int n = 1; n <= 6; ++n)
        std::fill_n(d.begin() + animation_frame_offset(n), band_picture_size, static_cast<std::uint8_t>(140 + 10 * n));
    return d;
}

TEST(ZoomTrailAnimation, WaitsForANewPositionThenShowsOneFramePerPosition) {
    scripted::scene_env env(animation_data());
    platform::frame_buffer.fill(0xEE);
    // From row 32 of position 6, eight rows a poll: 6:40, 6:48, 6:56, 7:0
    // end the wait; every position then lasts eight steps.
    env.backend.script = scripted::steady_song(6, 32, 8);
    scene_frames f;
    f.record(env.backend);
    zoom_trail_animation();

    // Five polls come while waiting (the first read at 6:32, then 6:40, 6:48, 6:56, 7:0). They are
    // followed by six positions of eight steps each, at 64 rows a position read 8 rows a poll.
    ASSERT_EQ(env.backend.waits_before_poll.size(), 5u + 48u);
    // None of the five waiting polls is preceded by a retrace wait.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(env.backend.waits_before_poll[i], 0) << "drawn before the new position";
    // 48 steps give 96 frames, less the last step's second frame, which is never recorded.
    ASSERT_EQ(f.count(), 95u);
    for (int step = 0; step < 48; ++step) {
        // Steps 0..7 show frame 1, steps 8..15 frame 2, and so on up to frame 6.
        const int n = 1 + step / 8;
        // The band's first pixel (0, 50) and last pixel (319, 149) both hold the stamped frame's
        // value.
        EXPECT_EQ(f.frame(2 * step)[320 * 50], 140 + 10 * n) << "step " << step;
        EXPECT_EQ(f.frame(2 * step)[320 * 149 + 319], 140 + 10 * n) << "step " << step;
    }
    // Six positions after position 7 end the scene at position 13, row 0.
    EXPECT_EQ(music_position, 13);
    EXPECT_EQ(music_row, 0);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(screen[i], 0) << "the scene ends on a cleared screen, pixel " << i;
    // All 256 palette entries must hold fire_palette_entry's colours when the scene ends.
    for (int e = 0; e < 256; ++e) {
        const rgb6 want = fire_palette_entry(e);
        EXPECT_EQ(platform::dac.entry(e), (std::array<std::uint8_t, 3>{want.red, want.green, want.blue})) << e;
    }
}

}  // namespace
