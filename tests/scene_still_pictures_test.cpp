// The still banners and the still picture.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "display/palette_tables.h"
#include "platform/vga_state.h"
#include "scenes/still_pictures.h"
#include "show/data_layout.h"
#include "show/music_clock.h"
#include "tests/support/scripted_clock.h"

namespace {

using platform::music_status;
constexpr std::uint8_t earlier = 0xEE;  // what the previous scene left on the screen

// Every region byte non-zero except a stripe of index 0 in each banner row,
// which must be copied too.
std::vector<std::uint8_t> still_data() {
    std::vector<std::uint8_t> d = scripted::zero_data();
    for (std::int32_t o : {first_still_banner, second_still_banner})
        for (int r = 0; r < 100; ++r)
            for (int x = 0; x < 320; ++x)
                d[o + 320 * r + x] = static_cast<std::uint8_t>((x >= 100 && x < 120) ? 0 : 1 + (x + 7 * r + o) % 250);
    for (int i = 0; i < full_picture_size; ++i) d[still_picture + i] = static_cast<std::uint8_t>(1 + (i * 13) % 251);
    for (int i = 0; i < stored_palette_size; ++i)
        d[still_picture_palette_offset + i] = static_cast<std::uint8_t>(255 - i % 256);
    return d;
}

class StillBanner : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(StillBanner, StandsOnRows49To148ForTwoFadesWhateverTheMusic) {
    const std::int32_t offset = GetParam();
    const std::vector<std::uint8_t> data = still_data();
    scripted::scene_env env(data);
    platform::frame_buffer.fill(earlier);
    std::array<std::uint8_t, screen_size> at_first_wait{};
    std::array<std::uint8_t, 3> entry_255_at_wait_66{};
    env.backend.on_retrace = [&] {
        if (env.backend.retrace_waits() == 1) at_first_wait = platform::frame_buffer;
        // Wait 66 is the fade-out's first: the fade-in has just loaded level 63.
        if (env.backend.retrace_waits() == 66) entry_255_at_wait_66 = platform::dac.entry(255);
    };
    still_banner_scene(offset);

    // The black palette comes first and the screen is cleared after it.
    EXPECT_EQ(at_first_wait[0], earlier);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t want = (y >= 49 && y <= 148) ? data[offset + 320 * (y - 49) + x] : 0;
            ASSERT_EQ(screen[320 * y + x], want) << "(" << x << ", " << y << ")";
        }
    EXPECT_EQ(env.backend.retrace_waits(), 1 + 64 + 64);
    EXPECT_EQ(env.backend.polls(), 0);
    EXPECT_EQ(entry_255_at_wait_66, (std::array<std::uint8_t, 3>{63, 63, 63}));
    for (int e = 0; e < 256; ++e)
        EXPECT_EQ(platform::dac.entry(e), (std::array<std::uint8_t, 3>{0, 0, 0})) << "faded out, entry " << e;
}

INSTANTIATE_TEST_SUITE_P(Banners, StillBanner, ::testing::Values(first_still_banner, second_still_banner));

struct picture_case {
    const char* name;
    scripted::clock_script script;
    music_status returns_at;
    long polls;
};

void PrintTo(const picture_case& c, std::ostream* os) { *os << c.name; }

class StillPicture : public ::testing::TestWithParam<picture_case> {};

TEST_P(StillPicture, HoldsUntilThePositionAfterRowOne) {
    const picture_case& c = GetParam();
    const std::vector<std::uint8_t> data = still_data();
    scripted::scene_env env(data);
    platform::frame_buffer.fill(earlier);
    std::array<std::uint8_t, screen_size> at_first_wait{};
    env.backend.on_retrace = [&] { at_first_wait = platform::frame_buffer; };
    env.backend.script = c.script;
    still_picture_scene();

    EXPECT_EQ(music_position, c.returns_at.position);
    EXPECT_EQ(music_row, c.returns_at.row);
    EXPECT_EQ(env.backend.polls(), c.polls);
    EXPECT_EQ(env.backend.retrace_waits(), 1);  // the black palette's, nothing else
    EXPECT_EQ(at_first_wait[0], earlier);
    for (int i = 0; i < screen_size; ++i) ASSERT_EQ(screen[i], data[still_picture + i]) << "pixel " << i;
    for (int e = 0; e < 256; ++e)
        for (int j = 0; j < 3; ++j)
            ASSERT_EQ(platform::dac.entry(e)[j], stored_component(data[still_picture_palette_offset + 3 * e + j]))
                << "entry " << e << ", component " << j;
}

INSTANTIATE_TEST_SUITE_P(
    Clock, StillPicture,
    ::testing::Values(
        // Row 0 of 20: rows 0, 1 end the wait, row 2 sets the target 21,
        // rows 3..63 and row 0 of 21: 2 + 1 + 62 polls.
        picture_case{"from_row_0", scripted::steady_song(20, 0), {21, 21, 0, -1}, 65},
        // Row 5 of 20: row 1 comes in 21 (59 + 2 polls), target 22 (1), then
        // rows 3..63 of 21 and row 0 of 22 (62).
        picture_case{"from_row_5", scripted::steady_song(20, 5), {22, 22, 0, -1}, 59 + 2 + 1 + 62},
        // Started on row 1: the row wait ends at its first poll.
        picture_case{"from_row_1", scripted::steady_song(20, 1), {21, 21, 0, -1}, 1 + 1 + 62},
        // The target comes from the poll after the row-1 poll: with a
        // two-row pattern that poll already reads the next position.
        picture_case{"target_from_the_extra_poll",
                     scripted::steady_song(20, 0, 1, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
                                                      64, 64, 64, 64, 64, 64, 64, 64, 64, 2}),
                     {22, 22, 0, -1},
                     2 + 1 + 64},
        // A target position that passes between two polls is waited for
        // until it is read.
        picture_case{"target_read_late",
                     scripted::reads({{3, 3, 0, -1}, {3, 3, 1, -1}, {3, 3, 2, -1}, {5, 5, 0, -1}, {4, 4, 9, -1}}),
                     {4, 4, 9, -1},
                     5}),
    [](const ::testing::TestParamInfo<picture_case>& i) { return i.param.name; });

}  // namespace
