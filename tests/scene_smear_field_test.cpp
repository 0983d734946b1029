// The smear field: its averaging step and the scene against a scripted
// music clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/palette_tables.h"
#include "platform/vga_state.h"
#include "scenes/smear_field.h"
#include "scenes/water_fields.h"
#include "show/data_layout.h"
#include "show/music_clock.h"
#include "tests/support/field_reference.h"
#include "tests/support/scripted_clock.h"

namespace {

using platform::music_status;
// Cells are row-major over 320 columns; a calm field holds each cell's own index, so cell(y, x) is
// also the identity value.
constexpr int cell(int y, int x) { return 320 * y + x; }

// How far a cell is from the identity map; zero means the cell is calm.
std::int32_t disturbance(const std::int32_t* f, int y, int x) { return f[cell(y, x)] - cell(y, x); }

// The expected values are a truncated average of the four neighbours, without the cell itself: an
// edge cell of the square sees 63 + 63 + 63 + 0 = 189, giving 47; a corner sees 126, giving 31; a
// cell just outside sees 63, giving 15.
TEST(SmearStep, FirstStepAfterASquare) {
    scripted::scene_env env(scripted::zero_data());
    add_square(50, 50, 16, 63);  // rows and columns 50..65
    smear_step(field_a, field_b);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool row_in = y >= 50 && y <= 65, col_in = x >= 50 && x <= 65;
            const bool row_edge = y == 50 || y == 65, col_edge = x == 50 || x == 65;
            int want = 0;
            if (row_in && col_in)
                want = row_edge && col_edge ? 31 : row_edge || col_edge ? 47 : 63;
            else if ((row_in && (x == 49 || x == 66)) || (col_in && (y == 49 || y == 66)))
                want = 15;
            ASSERT_EQ(disturbance(field_a, y, x), want) << "(" << y << ", " << x << ")";
        }
}

TEST(SmearStep, ASingleDisturbedCell) {
    scripted::scene_env env(scripted::zero_data());
    struct single {
        int amount, neighbours_get;
    };
    // The disturbed cell's own value never reaches itself, and the quarter is truncated: +3 gives
    // its neighbours 0, +4 gives 1, +63 gives 15.
    for (const single s : {single{3, 0}, single{63, 15}, single{4, 1}}) {
        set_identity_field(field_a);
        set_identity_field(field_b);
        field_b[cell(80, 80)] += s.amount;
        smear_step(field_a, field_b);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool neighbour = (y == 80 && (x == 79 || x == 81)) || (x == 80 && (y == 79 || y == 81));
                ASSERT_EQ(disturbance(field_a, y, x), neighbour ? s.neighbours_get : 0)
                    << "+" << s.amount << " at (80, 80): (" << y << ", " << x << ")";
            }
    }
}

bool is_identity(const std::int32_t* f) {
    for (int i = 0; i < field_size; ++i)
        if (f[i] != i) return false;
    return true;
}

TEST(SmearSurface, HealsBackToExactIdentityMapsAfterTheSquares) {
    scripted::scene_env env(scripted::zero_data());
    for (int pass = 0; pass < 500; ++pass) {
        // next_random stays below 32768, so column is 1..302 and row is 1..182; a 16-cell square
        // then reaches at most column 317 and row 197, never the border.
        const std::int32_t column = next_random() * 302 / 32768 + 1;
        const std::int32_t row = next_random() * 182 / 32768 + 1;
        add_square(row, column, 16, 63);
        smear_step(field_a, field_b);
        smear_step(field_b, field_a);
    }
    // Makes sure the squares left the field disturbed, so the healing below has something to do.
    ASSERT_FALSE(is_identity(field_a));
    int calm = 0;
    // Calm passes continue until both fields are identity again, capped at 400.
    while (!(is_identity(field_a) && is_identity(field_b)) && calm < 400) {
        smear_step(field_a, field_b);
        smear_step(field_b, field_a);
        ++calm;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // The border must keep its identity value throughout healing, and no cell of
                // either field may go negative.
                const bool border = y == 0 || y == 199 || x == 0 || x == 319;
                if (border) {
                    ASSERT_EQ(field_a[cell(y, x)], cell(y, x)) << "border (" << y << ", " << x << ")";
                }
                ASSERT_GE(std::min(field_a[cell(y, x)], field_b[cell(y, x)]), 0);
            }
    }
    EXPECT_LT(calm, 400) << "still smeared after 400 calm passes";
}

std::vector<std::int32_t> lcg_numbers(int count) {
    std::vector<std::int32_t> out;
    // Starts at 1, steps the state as state * 1103515245 + 12345 modulo 2^32 and keeps bits 16 to
    // 30; the scene test checks next_random against this sequence.
    std::uint64_t state = 1;
    for (int i = 0; i < count; ++i) {
        state = (state * 1103515245ull + 12345ull) % 4294967296ull;
        out.push_back(static_cast<std::int32_t>((state / 65536) % 32768));
    }
    return out;
}

std::vector<std::uint8_t> smear_data() {
    std::vector<std::uint8_t> d(show_data_size);
    // The bytes vary both along and across rows, so a wrong picture offset or palette offset shows
    // up as a mismatch.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 11 + i / 320 + 3);
    return d;
}

struct smear_case {
    const char* name;
    scripted::clock_script script;
    // wait_polls counts the clock reads before the squares start, drop_passes the passes that drop
    // a square, calm_passes the healing passes; last_read is the music position and row the scene
    // read last.
    long wait_polls, drop_passes, calm_passes;
    music_status last_read;
};

void PrintTo(const smear_case& c, std::ostream* os) { *os << c.name; }

class SmearScene : public ::testing::TestWithParam<smear_case> {};

TEST_P(SmearScene, SquaresUntilThirdPositionAfterRowOneThenHealsUntilRow48) {
    const smear_case& c = GetParam();
    const std::vector<std::uint8_t> data = smear_data();
    scripted::scene_env env(data);
    // Whatever the ripple scene left in the fields.
    for (int i = 0; i < field_size; ++i) field_a[i] = field_b[i] = 5 - i;
    platform::frame_buffer.fill(0xEE);
    bool black_before_clear = false;
    // Records whether the screen was still untouched at the scene's first retrace wait, proving
    // nothing was drawn before that wait.
    env.backend.on_retrace = [&] {
        if (env.backend.retrace_waits() == 1) black_before_clear = screen[0] == 0xEE;
    };
    env.backend.script = c.script;
    smear_scene();

    EXPECT_TRUE(black_before_clear);
    EXPECT_EQ(env.backend.retrace_waits(), 1);
    // Each waiting poll and each pass reads the clock once, so the poll count fixes how many
    // passes ran.
    ASSERT_EQ(env.backend.polls(), c.wait_polls + c.drop_passes + c.calm_passes);
    EXPECT_EQ(music_position, c.last_read.position);
    EXPECT_EQ(music_row, c.last_read.row);
    // Each square pass draws two numbers, so after 2 * drop_passes draws the next number must be
    // the following one in the sequence.
    EXPECT_EQ(next_random(), lcg_numbers(static_cast<int>(2 * c.drop_passes + 1)).back());
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (y == 0 || y == 199 || x == 0 || x == 319) {
                ASSERT_EQ(field_a[cell(y, x)], cell(y, x)) << "border (" << y << ", " << x << ")";
                ASSERT_EQ(field_b[cell(y, x)], cell(y, x)) << "border (" << y << ", " << x << ")";
            }
            ASSERT_GE(std::min(field_a[cell(y, x)], field_b[cell(y, x)]), 0);
        }
    // The same passes replayed from identity maps: squares where the
    // generator puts them (column first, then row), two steps a pass.
    static std::int32_t a[field_size], b[field_size];
    for (int i = 0; i < field_size; ++i) a[i] = b[i] = i;
    const std::vector<std::int32_t> numbers = lcg_numbers(static_cast<int>(2 * c.drop_passes));
    for (long pass = 0; pass < c.drop_passes + c.calm_passes; ++pass) {
        if (pass < c.drop_passes) {
            const std::int32_t column = numbers[2 * pass] * 302 / 32768 + 1;
            const std::int32_t row = numbers[2 * pass + 1] * 182 / 32768 + 1;
            for (int y = row; y < row + 16; ++y)
                for (int x = column; x < column + 16; ++x) a[cell(y, x)] = b[cell(y, x)] += 63;
        }
        reference::smear_step(a, b);
        reference::smear_step(b, a);
    }
    EXPECT_EQ(std::memcmp(a, field_a, sizeof a), 0);
    EXPECT_EQ(std::memcmp(b, field_b, sizeof b), 0);
    for (int i = 0; i < field_size; ++i)
        ASSERT_EQ(screen[i], data[smear_picture + std::clamp(field_b[i], 0, 63999)]) << "pixel " << i;
    // Every DAC entry must be the stored palette byte after stored_component's conversion.
    for (int e = 0; e < 256; ++e)
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(platform::dac.entry(e)[j], stored_component(data[smear_palette_offset + 3 * e + j])) << e;
}

// In each case the polls add up: 46 + 191 + 48 = 285 in the first, 1 + 64 + 37 = 102 in the
// second.
INSTANTIATE_TEST_SUITE_P(
    Clock, SmearScene,
    ::testing::Values(
        // Row 20 of 23: the wait reads 23:20..63, 24:0, 24:1 (46 polls);
        // target 27; squares over 24:2..63, 25, 26 and 27:0; healing over
        // 27:1..48.
        smear_case{"from_row_20", scripted::steady_song(23, 20), 46, 62 + 128 + 1, 48, {27, 27, 48, -1}},
        // Three rows a poll from row 1: 23:1 ends the wait; target 26 is
        // first read at 26:1 (64 polls on); 26:4, 7, .., 61 miss 48, which
        // comes in 27 at 0, 3, .., 48 (20 + 17 polls).
        smear_case{"row_48_missed_comes_round", scripted::steady_song(23, 1, 3), 1, 64, 20 + 17, {27, 27, 48, -1}}),
    [](const ::testing::TestParamInfo<smear_case>& i) { return i.param.name; });

}  // namespace
