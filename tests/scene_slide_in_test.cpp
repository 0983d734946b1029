// The 160x100 pictures sliding in from the right edge, frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "platform/vga_state.h"
#include "scenes/slide_in.h"
#include "show/data_layout.h"
#include "tests/support/scripted_clock.h"

namespace {

constexpr std::uint8_t untouched = 0xEE;  // the screen before the scene; no picture byte has it

// Picture k, pixel (w, r): non-zero, different across the three pictures
// and along a row, so every copied byte can be traced to its source.
std::uint8_t picture_byte(int k, int w, int r) { return static_cast<std::uint8_t>(1 + (w + 3 * r + 50 * k) % 200); }

std::vector<std::uint8_t> slide_in_data() {
    std::vector<std::uint8_t> d = scripted::zero_data();
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 100; ++r)
            for (int w = 0; w < 160; ++w) d[slide_in_picture_offset(k) + 160 * r + w] = picture_byte(k, w, r);
    return d;
}

using frame = std::array<std::uint8_t, screen_size>;

// Runs slide_in_picture(k) on a screen filled with `untouched` and returns
// the screen as it stood after each step, indexed by X (1..320), together
// with the number of retrace waits.
struct slide_run {
    std::vector<frame> after_step = std::vector<frame>(321);
    long waits = 0;
    long polls = 0;
};
slide_run run_slide_in(int k) {
    scripted::scene_env env(slide_in_data());
    platform::frame_buffer.fill(untouched);
    slide_run run;
    // The step with position X draws after its wait, so the wait that
    // begins step X - 1 sees the screen as step X left it.
    env.backend.on_retrace = [&] {
        const long wait = env.backend.retrace_waits();  // 1-based
        if (wait >= 2) run.after_step[322 - wait] = platform::frame_buffer;
    };
    slide_in_picture(k);
    run.after_step[1] = platform::frame_buffer;
    run.waits = env.backend.retrace_waits();
    run.polls = env.backend.polls();
    return run;
}

const slide_run& picture_1_run() {
    static const slide_run run = run_slide_in(1);
    return run;
}

// What step X leaves at (c, 50 + r): picture column c - X from X + 1 on in
// the first half, picture columns 0..159 from X on and black after them in
// the second half; columns left of that are not written yet.
std::optional<std::uint8_t> expected_band_pixel(int k, int X, int c, int r) {
    if (X >= 160) {
        if (c >= X + 1) return picture_byte(k, c - X, r);
        return std::nullopt;
    }
    if (c < X) return std::nullopt;
    if (c < X + 160) return picture_byte(k, c - X, r);
    return 0;
}

// What each edge step is known for, one screen column at a time:
// picture column w (0..159), black, or not written yet.
constexpr int black = -1;
constexpr int not_written = -2;
struct step_case {
    int X;
    const char* what;
    std::vector<std::pair<int, int>> column_shows;  // screen column, what it shows
};

void PrintTo(const step_case& c, std::ostream* os) { *os << c.what; }

class SlideInStep : public ::testing::TestWithParam<step_case> {};

TEST_P(SlideInStep, ShowsWhatTheEdgeStepsAreKnownFor) {
    const step_case& c = GetParam();
    const frame& f = picture_1_run().after_step[c.X];
    for (auto [column, shows] : c.column_shows)
        for (int r = 0; r < 100; ++r) {
            const std::uint8_t want = shows == black ? 0 : shows == not_written ? untouched : picture_byte(1, shows, r);
            ASSERT_EQ(f[320 * (50 + r) + column], want) << c.what << ": screen column " << column << ", band row " << r;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SlideInStep,
    ::testing::Values(step_case{320, "X = 320 draws nothing", {{319, not_written}, {318, not_written}}},
                      step_case{319, "X = 319 draws nothing", {{319, not_written}, {318, not_written}}},
                      step_case{318, "X = 318 draws only picture column 1, at 319", {{319, 1}, {318, not_written}}},
                      step_case{160,
                                "X = 160: picture columns 1..159 at 161..319, 160 still empty",
                                {{161, 1}, {240, 80}, {319, 159}, {160, not_written}}},
                      step_case{159,
                                "X = 159: picture column 0 at 159, column 319 black",
                                {{159, 0}, {160, 1}, {318, 159}, {319, black}, {158, not_written}}},
                      step_case{1,
                                "last step: picture at 1..160, black to 319, column 0 never written",
                                {{1, 0}, {160, 159}, {161, black}, {319, black}, {0, not_written}}}),
    [](const ::testing::TestParamInfo<step_case>& i) { return "X" + std::to_string(i.param.X); });

TEST(SlideIn, NeverWritesOutsideTheBandNorItsColumnZero) {
    const auto& s = picture_1_run().after_step;
    for (int X = 1; X <= 320; ++X) {
        for (int i = 0; i < 320 * 50; ++i) {
            ASSERT_EQ(s[X][i], untouched) << "X = " << X << ", rows 0..49, pixel " << i;
            ASSERT_EQ(s[X][320 * 150 + i], untouched) << "X = " << X << ", rows 150..199, pixel " << i;
        }
        for (int y = 50; y < 150; ++y) ASSERT_EQ(s[X][320 * y], untouched) << "X = " << X << ", row " << y;
    }
}

TEST(SlideIn, EveryStepMatchesTheSlideRule) {
    const auto& s = picture_1_run().after_step;
    for (int X = 1; X <= 320; ++X)
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 320; ++c)
                ASSERT_EQ(s[X][320 * (50 + r) + c], expected_band_pixel(1, X, c, r).value_or(untouched))
                    << "X = " << X << ", column " << c << ", band row " << r;
}

TEST(SlideIn, LastsExactly320RetraceWaitsAndNeverReadsTheClock) {
    EXPECT_EQ(picture_1_run().waits, 320);
    EXPECT_EQ(picture_1_run().polls, 0);
}

TEST(SlideIn, EachPictureNumberReadsItsOwnPicture) {
    for (int k : {0, 2}) {
        const slide_run run = run_slide_in(k);
        for (int r = 0; r < 100; ++r)
            for (int w = 0; w < 160; ++w)
                ASSERT_EQ(run.after_step[1][320 * (50 + r) + 1 + w], picture_byte(k, w, r))
                    << "picture " << k << ", column " << w << ", row " << r;
    }
}

}  // namespace
