// The water and ripple fields: the steps, the squares, the draws, the
// generator, and the two scenes against a scripted music clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/palette_tables.h"
#include "platform/vga_state.h"
#include "scenes/field_loops.h"
#include "scenes/smear_field.h"
#include "scenes/water_fields.h"
#include "show/data_layout.h"
#include "show/music_clock.h"
#include "tests/support/field_reference.h"
#include "tests/support/scripted_clock.h"

namespace {

using platform::music_status;
// Maps a row and column of the 320-wide, row-major field to its cell index. Identity gives the
// same number, but as the value a cell holds when the field is at rest as an identity map.
constexpr int cell(int y, int x) { return 320 * y + x; }
constexpr std::int32_t identity(int y, int x) { return 320 * y + x; }

// Reports whether cell i holds i for every cell, so that the field maps each cell to itself. It
// returns false at the first cell that differs.
bool is_identity(const std::int32_t* f) {
    for (int i = 0; i < field_size; ++i)
        if (f[i] != i) return false;
    return true;
}

// The generator as the show defines it: state = state * 1103515245 + 12345
// modulo 2^32 from state 1, each number bits 16..30 of the new state.
std::vector<std::int32_t> lcg_numbers(int count) {
    std::vector<std::int32_t> out;
    // The state is widened to 64 bits so that the product, below 2^32 times 1103515245, fits
    // before the modulo is taken.
    std::uint64_t state = 1;
    for (int i = 0; i < count; ++i) {
        state = (state * 1103515245ull + 12345ull) % 4294967296ull;
        // Dividing by 65536 drops bits 0..15, and modulo 32768 keeps 15 bits, so each number lies
        // in 0..32767. From state 1 the new state is 1103527590, and 1103527590 / 65536 = 16838.
        out.push_back(static_cast<std::int32_t>((state / 65536) % 32768));
    }
    return out;
}

// The frame loops come in a plain build and, on x86-64, an AVX2 build that
// the machine picks when it can: the bit-for-bit tests check both.
class BothBuilds : public ::testing::TestWithParam<bool> {
protected:
    // Each instance sets the build switch from its parameter. TearDown puts it back to true, so
    // tests outside this suite run with the AVX2 loops allowed again.
    void SetUp() override { field_loops::avx2_loops_allowed = GetParam(); }
    void TearDown() override { field_loops::avx2_loops_allowed = true; }
};
// The two instances are named avx2_allowed and plain in test output, in place of true and false.
INSTANTIATE_TEST_SUITE_P(Loops, BothBuilds, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "avx2_allowed" : "plain"; });

// ---------------------------------------------------------------- steps

struct rest_case {
    const char* name;
    // The step writes the first field from the second, which is the order the scenes use: target
    // first, then source.
    void (*step)(std::int32_t*, const std::int32_t*);
    bool identity_rest;  // identity maps; otherwise all zero
};

// Lets gtest print a case by its name rather than its raw bytes.
void PrintTo(const rest_case& c, std::ostream* os) { *os << c.name; }

class RestState : public ::testing::TestWithParam<rest_case> {};

TEST_P(RestState, IsAFixedPointOfItsStep) {
    const rest_case& c = GetParam();
    // The identity cases step the fields as the environment leaves them. Only the ripple case
    // clears them first, because its rest state is all zero.
    scripted::scene_env env(scripted::zero_data());
    if (!c.identity_rest) {
        clear_field(field_a);
        clear_field(field_b);
    }
    // Five passes alternate target and source, so each field is written five times from the other.
    for (int pass = 0; pass < 5; ++pass) {
        c.step(field_a, field_b);
        c.step(field_b, field_a);
    }
    for (int i = 0; i < field_size; ++i) {
        const std::int32_t want = c.identity_rest ? i : 0;
        ASSERT_EQ(field_a[i], want) << c.name << ", cell " << i;
        ASSERT_EQ(field_b[i], want) << c.name << ", cell " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, RestState,
                         ::testing::Values(rest_case{"water", water_step, true}, rest_case{"smear", smear_step, true},
                                           rest_case{"ripple", ripple_step, false}),
                         [](const ::testing::TestParamInfo<rest_case>& i) { return i.param.name; });

TEST(WaterStep, FirstStepAfterADrop) {
    scripted::scene_env env(scripted::zero_data());
    // Adds 63 to the 3x3 block at rows and columns 50..52 in both fields.
    add_square(50, 50, 3, 63);
    water_step(field_a, field_b);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Traced for the centre (51, 51): the four neighbours sum to 4 i + 252, which halves
            // to 2 i + 126. Less the old target i + 63, that leaves i + 63, and 63 >> 6 is 0, so
            // the result is 63.
            const bool in_square = y >= 50 && y <= 52 && x >= 50 && x <= 52;
            // Corners see two raised neighbours: 126 halves to 63, less the old 63, which gives 0.
            const bool corner = in_square && (y != 51) && (x != 51);
            // Side middles see three raised neighbours: 189 halves to 94, and 94 - 63 = 31. The
            // twelve cells just outside the sides see one: 63 halves to 31, less an old 0.
            const bool touching = !in_square && ((y >= 50 && y <= 52 && (x == 49 || x == 53)) ||
                                                 (x >= 50 && x <= 52 && (y == 49 || y == 53)));
            int disturbance = 0;
            if (y == 51 && x == 51)
                disturbance = 63;
            else if (in_square && !corner)
                disturbance = 31;  // middles of the sides
            else if (touching)
                disturbance = 31;
            ASSERT_EQ(field_a[cell(y, x)] - identity(y, x), disturbance) << "(" << y << ", " << x << ")";
        }
}

// A cell of `target` whose step-3 value comes out as t: all four source
// neighbours at identity give s >> 1 = 2 i, so an old target value of
// 2 i - t leaves t.
struct damping_case {
    int t_minus_i, result_minus_i;
};

TEST(WaterStep, DampsTowardRestByAFloorSixtyFourth) {
    scripted::scene_env env(scripted::zero_data());
    // Step 3 leaves t - ((t - i) >> 6). For 64: 64 - 1 = 63. For -1: -1 - (-1) = 0. For -100: -100
    // - (-2) = -98. For 200: 200 - 3 = 197.
    const damping_case cases[] = {{63, 63}, {64, 63}, {-1, 0}, {-100, -98}, {0, 0}, {200, 197}};
    const int y = 100, x = 160;
    // Identity at (100, 160) is 32160, large enough that the absolute value in step 3 never
    // changes the sign.
    const std::int32_t i = identity(y, x);
    for (const damping_case& c : cases) {
        set_identity_field(field_b);
        // Stores i - t_minus_i, so step 2 gives 2 i - (i - t_minus_i) = i + t_minus_i = t.
        field_a[cell(y, x)] = 2 * i - (i + c.t_minus_i);
        water_step(field_a, field_b);
        EXPECT_EQ(field_a[cell(y, x)] - i, c.result_minus_i) << "t = i + " << c.t_minus_i;
    }
}

TEST(WaterStep, AbsoluteValueAtCellOneOne) {
    scripted::scene_env env(scripted::zero_data());
    clear_field(field_b);
    field_a[cell(1, 1)] = 5;  // 0 - 5 = -5 at step 2, 5 at step 3
    water_step(field_a, field_b);
    EXPECT_EQ(field_a[cell(1, 1)], 10);  // 5 - ((5 - 321) >> 6) = 5 + 5
}

// Sums of negative neighbours are floored, not truncated.
struct shift_case {
    const char* name;
    std::int32_t neighbour_sum;
    void (*step)(std::int32_t*, const std::int32_t*);
    std::int32_t result;
};

TEST(FieldSteps, ShiftsFloorNegativeSums) {
    scripted::scene_env env(scripted::zero_data());
    // The ripple and smear results are the neighbour sum shifted right by two and floored: 5 gives
    // 1, -1 gives -1, and -5 gives -2 (not -1).
    const shift_case cases[] = {
        // Water at (1, 1), old target 0: s = 7 halves to 3, 3 - ((3 - 321) >> 6) = 3 + 5.
        {"water 7", 7, water_step, 8},
        // s = -7 halves to -4 (not -3), |-4| = 4, 4 - ((4 - 321) >> 6) = 4 + 5.
        {"water -7", -7, water_step, 9},
        {"ripple 5", 5, ripple_step, 1},
        {"ripple -1", -1, ripple_step, -1},
        {"ripple -5", -5, ripple_step, -2},
        {"smear -5", -5, smear_step, -2},
    };
    for (const shift_case& c : cases) {
        clear_field(field_a);
        clear_field(field_b);
        // Cell (1, 2) is the only non-zero source cell next to (1, 1), and the target starts
        // cleared, so the old target value is 0.
        field_b[cell(1, 2)] = c.neighbour_sum;  // one neighbour carries the whole sum
        c.step(field_a, field_b);
        EXPECT_EQ(field_a[cell(1, 1)], c.result) << c.name;
    }
}

TEST(RippleStep, FirstTwoStepsAfterTheCentralDrop) {
    scripted::scene_env env(scripted::zero_data());
    clear_field(field_a);
    clear_field(field_b);
    // Sets both fields to 27 on the 2x2 block at rows 100..101, columns 160..161.
    set_square(100, 160, 2, 27);
    ripple_step(field_a, field_b);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool square = (y == 100 || y == 101) && (x == 160 || x == 161);
            const bool beside =
                ((y == 100 || y == 101) && (x == 159 || x == 162)) || ((x == 160 || x == 161) && (y == 99 || y == 102));
            // A square cell has two square neighbours, so 54 >> 2 = 13, less its old 27, gives
            // -14. A cell beside the square has one, so 27 >> 2 = 6, less an old 0, gives 6.
            ASSERT_EQ(field_a[cell(y, x)], square ? -14 : beside ? 6 : 0) << "(" << y << ", " << x << ")";
        }
    ripple_step(field_b, field_a);
    // At (100, 160) the neighbours are now -14, -14, 6 and 6. Their sum, -16, shifts to -4, and
    // less the old 27 that gives -31.
    for (int y : {100, 101})
        for (int x : {160, 161}) EXPECT_EQ(field_b[cell(y, x)], -31) << "(" << y << ", " << x << ")";
}

// ---------------------------------------------------------------- squares

struct square_case {
    const char* name;
    int row, column, size, amount;
};

TEST(Squares, AddAndSetCoverExactlyTheirCellsInBothFields) {
    scripted::scene_env env(scripted::zero_data());
    // The largest drops end at row 197 and column 317, so the last row and column stay untouched.
    // Size 0 covers no cell.
    const square_case cases[] = {{"water drop", 50, 50, 3, 63},
                                 {"largest water drop", 195, 315, 3, 63},
                                 {"largest smear square", 182, 302, 16, 63},
                                 {"size 0", 120, 200, 0, 63},
                                 {"negative amount", 10, 10, 2, -5},
                                 {"central ripple drop", 100, 160, 2, 27}};
    for (const square_case& c : cases) {
        // Each case runs as an add and as a set, from identity in both fields each time. An add
        // keeps i + amount; a set keeps amount alone.
        for (bool set : {false, true}) {
            set_identity_field(field_a);
            set_identity_field(field_b);
            if (set)
                set_square(c.row, c.column, static_cast<std::uint8_t>(c.size), static_cast<std::int8_t>(c.amount));
            else
                add_square(c.row, c.column, static_cast<std::uint8_t>(c.size), static_cast<std::int8_t>(c.amount));
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    const bool inside = y >= c.row && y < c.row + c.size && x >= c.column && x < c.column + c.size;
                    const std::int32_t want = !inside ? identity(y, x) : set ? c.amount : identity(y, x) + c.amount;
                    ASSERT_EQ(field_a[cell(y, x)], want)
                        << c.name << (set ? ", set" : ", add") << " (" << y << ", " << x << ")";
                    ASSERT_EQ(field_b[cell(y, x)], want)
                        << c.name << (set ? ", set" : ", add") << " (" << y << ", " << x << ")";
                }
        }
    }
}

// ---------------------------------------------------------------- draws

std::vector<std::uint8_t> marked_pictures() {
    std::vector<std::uint8_t> d(show_data_size);
    // Bytes follow i * 7 + i / 320 + 1, cut to 8 bits, so nearby offsets and neighbouring rows
    // give different bytes, and a wrong offset shows up as a wrong pixel.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7 + i / 320 + 1);
    return d;
}

// Offsets into a 64000-byte picture are pinned to 0..63999. The 64-bit argument lets a cell index
// plus a field value, such as i + INT_MAX, be formed without overflow.
std::int32_t clamp_to_picture(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 63999));
}

TEST_P(BothBuilds, DrawsShowThePictureThroughTheFieldWithOffsetsClampedToIt) {
    const std::vector<std::uint8_t> data = marked_pictures();
    scripted::scene_env env(data);
    std::mt19937 rng(5);
    // Any covers the whole int32 range. Near covers values that fall below 0, inside the picture,
    // and beyond its end.
    std::uniform_int_distribution<std::int32_t> any(INT_MIN, INT_MAX), near(-70000, 140000);
    // The 13 edge values sit at and around 0, 64000, 65536 and both int32 limits.
    const std::int32_t edges[] = {INT_MIN, INT_MIN + 1, -64001, -64000, -1,          0,      1,
                                  63999,   64000,       65535,  65536,  INT_MAX - 1, INT_MAX};
    for (int i = 0; i < field_size; ++i) {
        field_a[i] = i < 13 ? edges[i] : (i % 2 ? any(rng) : near(rng));
        field_b[i] = i % 3 == 0 ? any(rng) : near(rng) - i;
    }
    // Edge values also go on a diagonal at rows 100..112, columns 3..15, so that the displaced
    // draw adds a large cell index to them, e.g. 32003 + INT_MAX.
    for (int i = 0; i < 13; ++i) field_b[cell(100 + i, 3 + i)] = edges[i];
    // The show's two pictures, and pictures at both ends of the data file.
    for (std::int32_t picture : {water_picture, smear_picture, 0, 2, 3, show_data_size - full_picture_size}) {
        draw_mapped_picture(field_a, picture);
        for (int i = 0; i < field_size; ++i)
            ASSERT_EQ(screen[i], data[picture + clamp_to_picture(field_a[i])])
                << "picture at " << picture << ", mapped, cell " << i << " = " << field_a[i];
    }
    // The displaced draw always reads the water picture at cell index plus field value.
    draw_displaced_picture(field_b);
    for (int i = 0; i < field_size; ++i)
        ASSERT_EQ(screen[i], data[water_picture + clamp_to_picture(std::int64_t{i} + field_b[i])])
            << "displaced, cell " << i << " + " << field_b[i];
}

TEST(Draws, IdentityAndZeroFieldsShowThePictureAsStored) {
    const std::vector<std::uint8_t> data = marked_pictures();
    scripted::scene_env env(data);
    draw_mapped_picture(field_a, smear_picture);
    EXPECT_EQ(std::memcmp(screen, &data[smear_picture], screen_size), 0);
    clear_field(field_b);
    draw_displaced_picture(field_b);
    EXPECT_EQ(std::memcmp(screen, &data[water_picture], screen_size), 0);
}

// ---------------------------------------------------------------- generator

TEST(NextRandom, FollowsTheShowsLinearCongruentialSequence) {
    // Ten thousand draws from a fresh environment must match the sequence from state 1, one number
    // per call.
    scripted::scene_env env(scripted::zero_data());
    for (std::int32_t want : lcg_numbers(10000)) ASSERT_EQ(next_random(), want);
}

// ---------------------------------------------------------------- the surface settles

TEST(WaterSurface, SettlesBackToExactIdentityMapsAfterTheDrops) {
    scripted::scene_env env(scripted::zero_data());
    for (int pass = 0; pass < 300; ++pass) {
        // A number in 0..32767 scales to column 1..315 and row 1..195, so a 3x3 drop never touches
        // the border. The first number, 16838, gives 16838 * 315 / 32768 + 1 = 162.
        const std::int32_t column = next_random() * 315 / 32768 + 1;
        const std::int32_t row = next_random() * 195 / 32768 + 1;
        add_square(row, column, 3, 63);
        water_step(field_a, field_b);
        water_step(field_b, field_a);
    }
    // Checks that the drops left a disturbance, so the calm phase below has something to settle.
    ASSERT_FALSE(is_identity(field_a));
    int calm = 0;
    // Calms in pass pairs until both fields are identity maps, with at most 200 passes.
    while (!(is_identity(field_a) && is_identity(field_b)) && calm < 200) {
        water_step(field_a, field_b);
        water_step(field_b, field_a);
        ++calm;
        // Each calm pass is checked for negative values in either field.
        for (int i = 0; i < field_size; ++i) ASSERT_GE(std::min(field_a[i], field_b[i]), 0) << "cell " << i;
    }
    EXPECT_LT(calm, 200) << "still disturbed after 200 calm passes";
    // Ten more passes show that the identity maps, once reached, stay unchanged.
    for (int pass = 0; pass < 10; ++pass) {
        water_step(field_a, field_b);
        water_step(field_b, field_a);
    }
    EXPECT_TRUE(is_identity(field_a) && is_identity(field_b));
}

// ---------------------------------------------------------------- the steps, bit for bit

// The steps against plain per-cell versions of their rules, on random
// fields, wrap-around sums included.
TEST_P(BothBuilds, FieldStepsMatchThePlainStepsOnRandomFields) {
    scripted::scene_env env(scripted::zero_data());
    std::mt19937 rng(17);
    static std::int32_t src[field_size], tgt[field_size], want[field_size];
    struct step_pair {
        const char* name;
        void (*fast)(std::int32_t*, const std::int32_t*);
        void (*plain)(std::int32_t*, const std::int32_t*);
    };
    const step_pair steps[] = {{"water", water_step, reference::water_step},
                               {"ripple", ripple_step, reference::ripple_step},
                               {"smear", smear_step, reference::smear_step}};
    for (const auto& s : steps)
        for (int round = 0; round < 4; ++round) {
            // Small disturbances, large ones, and any 32-bit values.
            const std::int32_t spread = round == 0 ? 100 : round == 1 ? 100000 : round == 2 ? 0 : 1 << 30;
            std::uniform_int_distribution<std::int32_t> d(-spread, spread), any(INT_MIN, INT_MAX);
            for (int i = 0; i < field_size; ++i) {
                src[i] = round == 3 ? any(rng) : i + d(rng);
                tgt[i] = round == 3 ? any(rng) : i + d(rng);
            }
            // The plain step starts from the same old target values as the fast one, since each
            // step reads the target's old values.
            std::memcpy(want, tgt, sizeof want);
            s.plain(want, src);
            s.fast(tgt, src);
            for (int i = 0; i < field_size; ++i)
                ASSERT_EQ(tgt[i], want[i]) << s.name << ", round " << round << ", cell " << i;
        }
}

// A pass makes each step and the draw of the field it wrote in one go.
TEST_P(BothBuilds, FieldStepsStepAndDrawEqualTheStepThenTheDraw) {
    const std::vector<std::uint8_t> data = marked_pictures();
    scripted::scene_env env(data);
    std::mt19937 rng(23);
    static std::int32_t src[field_size], tgt[field_size], want_field[field_size];
    static std::uint8_t want_screen[screen_size];
    struct pair_case {
        const char* name;
        void (*fused)(std::int32_t*, const std::int32_t*);
        void (*step)(std::int32_t*, const std::int32_t*);
        void (*draw)(const std::int32_t*);
    };
    const pair_case cases[] = {
        {"water", [](std::int32_t* t, const std::int32_t* s) { water_step_and_draw(t, s, water_picture); }, water_step,
         [](const std::int32_t* f) { draw_mapped_picture(f, water_picture); }},
        {"ripple", ripple_step_and_draw, ripple_step, draw_displaced_picture},
        {"smear", smear_step_and_draw, smear_step,
         [](const std::int32_t* f) { draw_mapped_picture(f, smear_picture); }}};
    for (const pair_case& c : cases)
        for (std::int32_t spread : {300, 70000}) {
            std::uniform_int_distribution<std::int32_t> d(-spread, spread);
            for (int i = 0; i < field_size; ++i) {
                // Ripple fields rest at zero, so they are drawn around 0. The others rest at
                // identity, so they are drawn around i.
                src[i] = std::string(c.name) == "ripple" ? d(rng) : i + d(rng);
                tgt[i] = std::string(c.name) == "ripple" ? d(rng) : i + d(rng);
            }
            std::memcpy(want_field, tgt, sizeof tgt);
            c.step(want_field, src);
            c.draw(want_field);
            // Keeps the separate draw's screen, then fills the screen with 0xEE, so that any pixel
            // the fused pass leaves unwritten fails the compare.
            std::memcpy(want_screen, screen, screen_size);
            platform::frame_buffer.fill(0xEE);
            c.fused(tgt, src);
            ASSERT_EQ(std::memcmp(tgt, want_field, sizeof tgt), 0) << c.name << ", spread " << spread;
            ASSERT_EQ(std::memcmp(screen, want_screen, screen_size), 0) << c.name << ", spread " << spread;
        }
}

// ---------------------------------------------------------------- the scenes

constexpr std::uint8_t earlier = 0xEE;

std::vector<std::uint8_t> water_data() {
    std::vector<std::uint8_t> d = marked_pictures();
    // The water palette bytes run 0..255 and repeat, so each stored component differs from its
    // neighbours.
    for (int i = 0; i < stored_palette_size; ++i) d[water_palette_offset + i] = static_cast<std::uint8_t>(i % 256);
    return d;
}

// Checks only the outer ring of cells, rows 0 and 199 and columns 0 and 319. It wants identity
// values or zeros there.
bool border_holds(const std::int32_t* f, bool identity_values) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if ((y == 0 || y == 199 || x == 0 || x == 319) && f[cell(y, x)] != (identity_values ? identity(y, x) : 0))
                return false;
    return true;
}

struct water_case {
    const char* name;
    scripted::clock_script script;
    long wait_polls, drop_passes, calm_passes;
    music_status last_read;
};

void PrintTo(const water_case& c, std::ostream* os) { *os << c.name; }

class WaterScene : public ::testing::TestWithParam<water_case> {};

TEST_P(WaterScene, DropsUntilThirdPositionAfterRowOneThenCalmsUntilRow32) {
    const water_case& c = GetParam();
    const std::vector<std::uint8_t> data = water_data();
    scripted::scene_env env(data);
    platform::frame_buffer.fill(earlier);
    bool cleared_before_black = false;
    env.backend.on_retrace = [&] {
        // At the first retrace wait, the black palette's, the first and last pixels must already
        // be 0. That shows the scene clears the screen before it.
        if (env.backend.retrace_waits() == 1) cleared_before_black = screen[0] == 0 && screen[63999] == 0;
    };
    env.backend.script = c.script;
    water_scene();

    EXPECT_TRUE(cleared_before_black);
    // One retrace wait for the black palette and 64 for the fade-in.
    EXPECT_EQ(env.backend.retrace_waits(), 1 + 64);
    // The wait phase polls once per row read, and each drop or calm pass polls once.
    ASSERT_EQ(env.backend.polls(), c.wait_polls + c.drop_passes + c.calm_passes);
    EXPECT_EQ(music_position, c.last_read.position);
    EXPECT_EQ(music_row, c.last_read.row);
    // Each drop pass drew two numbers: the next one is number 2 D + 1.
    EXPECT_EQ(next_random(), lcg_numbers(static_cast<int>(2 * c.drop_passes + 1)).back());
    EXPECT_TRUE(border_holds(field_a, true) && border_holds(field_b, true));
    for (int i = 0; i < field_size; ++i) ASSERT_GE(std::min(field_a[i], field_b[i]), 0) << "cell " << i;
    // The same passes replayed from identity maps: drops where the
    // generator puts them (column first, then row), two steps a pass.
    static std::int32_t a[field_size], b[field_size];
    // Both replay fields start as identity maps, as the scene's fields are checked against them
    // below.
    for (int i = 0; i < field_size; ++i) a[i] = b[i] = i;
    const std::vector<std::int32_t> numbers = lcg_numbers(static_cast<int>(2 * c.drop_passes));
    for (long pass = 0; pass < c.drop_passes + c.calm_passes; ++pass) {
        if (pass < c.drop_passes) {
            // Two numbers per drop pass: the even one gives the column and the odd one the row,
            // scaled as in the settling test.
            const std::int32_t column = numbers[2 * pass] * 315 / 32768 + 1;
            const std::int32_t row = numbers[2 * pass + 1] * 195 / 32768 + 1;
            for (int y = row; y < row + 3; ++y)
                for (int x = column; x < column + 3; ++x) a[cell(y, x)] = b[cell(y, x)] += 63;
        }
        reference::water_step(a, b);
        reference::water_step(b, a);
    }
    EXPECT_EQ(std::memcmp(a, field_a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(b, field_b, sizeof b), 0);
    // The last pass drew field b; the water palette is up at full level.
    for (int i = 0; i < field_size; ++i)
        ASSERT_EQ(screen[i], data[water_picture + clamp_to_picture(field_b[i])]) << "pixel " << i;
    // Every entry's components must equal the stored bytes passed through stored_component.
    for (int e = 0; e < 256; ++e)
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(platform::dac.entry(e)[j], stored_component(data[water_palette_offset + 3 * e + j])) << e;
}

INSTANTIATE_TEST_SUITE_P(
    Clock, WaterScene,
    ::testing::Values(
        // Row 5 of 13: the wait reads 13:5..63 and 14:0, 14:1 (61 polls);
        // target 17; drops over 14:2..63, 15, 16 and 17:0 (62 + 128 + 1);
        // calm over 17:1..32.
        water_case{"from_row_5", scripted::steady_song(13, 5), 61, 62 + 128 + 1, 32, {17, 17, 32, -1}},
        // Started on row 1: the wait ends at once.
        water_case{"from_row_1", scripted::steady_song(13, 1), 1, 62 + 128 + 1, 32, {16, 16, 32, -1}},
        // Target read on row 32 itself: the calm phase still runs, to row
        // 32 of the next pattern.
        water_case{"calm_runs_at_least_once",
                   scripted::reads(
                       {{2, 2, 1, -1}, {4, 4, 0, -1}, {5, 5, 32, -1}, {5, 5, 40, -1}, {6, 6, 31, -1}, {6, 6, 32, -1}}),
                   1,
                   2,
                   3,
                   {6, 6, 32, -1}}),
    [](const ::testing::TestParamInfo<water_case>& i) { return i.param.name; });

TEST(RippleScene, RipplesUntilSecondPositionAfterRowOne) {
    const std::vector<std::uint8_t> data = water_data();
    scripted::scene_env env(data);
    // Whatever the water scene left in the fields.
    for (int i = 0; i < field_size; ++i) field_a[i] = field_b[i] = i + 17;
    platform::frame_buffer.fill(earlier);
    // Row 40 of 17: the wait reads 17:40..63, 18:0, 18:1 (26 polls);
    // target 20; passes over 18:2..63, 19 and 20:0 (62 + 64 + 1).
    env.backend.script = scripted::steady_song(17, 40);
    ripple_scene();

    // The ripple scene makes no retrace waits, so it neither changes the palette nor fades.
    EXPECT_EQ(env.backend.retrace_waits(), 0);
    // Twenty-six wait polls plus 127 passes, one poll each.
    EXPECT_EQ(env.backend.polls(), 26 + 127);
    EXPECT_EQ(music_position, 20);
    EXPECT_EQ(music_row, 0);
    // The ripple scene's fields hold zero on the border, not the i + 17 set above.
    EXPECT_TRUE(border_holds(field_a, false) && border_holds(field_b, false));
    // The rings are under way, and the last pass drew field b.
    EXPECT_GT(std::count_if(field_b, field_b + field_size, [](std::int32_t v) { return v != 0; }), 10000);
    for (int i = 0; i < field_size; ++i)
        ASSERT_EQ(screen[i], data[water_picture + clamp_to_picture(std::int64_t{i} + field_b[i])]) << "pixel " << i;
}

// The fields the ripple scene starts from are the square on cleared fields:
// the same passes from there give the same fields.
TEST(RippleScene, StartsFromTheSquareOnClearedFields) {
    const std::vector<std::uint8_t> data = water_data();
    scripted::scene_env env(data);
    // The fields start at -i, far from both rest states. Matching the replay therefore shows the
    // scene writes its own starting fields.
    for (int i = 0; i < field_size; ++i) field_a[i] = field_b[i] = -i;
    // Row 1 of 17: the wait ends at once; target 19; passes over 17:2..63,
    // 18 and 19:0.
    env.backend.script = scripted::steady_song(17, 1);
    ripple_scene();
    // The wait ends at its first poll on row 1, so every other poll is one pass.
    const long passes = env.backend.polls() - 1;
    static std::int32_t a[field_size], b[field_size];
    std::fill_n(a, field_size, 0);
    std::fill_n(b, field_size, 0);
    // The replay's start: the 2x2 block of 27 at rows 100..101, columns 160..161, on cleared
    // fields.
    for (int y : {100, 101})
        for (int x : {160, 161}) a[cell(y, x)] = b[cell(y, x)] = 27;
    for (long p = 0; p < passes; ++p) {
        reference::ripple_step(a, b);
        reference::ripple_step(b, a);
    }
    // From 17:2 to 19:0 there are 62 rows, then 64, then 1, so 127 passes.
    EXPECT_EQ(passes, 62 + 64 + 1);
    EXPECT_EQ(std::memcmp(a, field_a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(b, field_b, sizeof b), 0);
}

}  // namespace
