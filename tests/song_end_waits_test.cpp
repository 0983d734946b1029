// Songs that end, loop or jump where the show waits for a position, and
// songs too fast for one poll a pass: on the virtual back end each plays
// the whole show to its end, every call ending where the music says, or is
// refused at load with its reason.
//
// The rule for a position target: the wait ends at the first poll that
// reads it; when the song's loop never plays it, at the poll that reads the
// position the song has gone on to after as many position changes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/virtual_backend.h"
#include "show/show_main.h"
#include "tests/support/show_fixture.h"

namespace {

struct read {
    std::int32_t position, row;
};

struct scene_record {
    std::string name;
    std::vector<read> polls;
};

// A song of `patterns` positions (64 rows, 120 ms each) looping to `restart`.
xm::song plain_song(int patterns, int restart = 0) {
    xm::simple_song s = fixture::show_length_song();
    s.patterns = patterns;
    s.restart_position = restart;
    return xm::make_simple_song(s);
}

// Puts a jump to `to` on the last row of the pattern at `position`.
xm::song with_jump(xm::song m, int position, int to) {
    xm::cell& c = m.patterns[m.orders[static_cast<std::size_t>(position)]].at(63, 1);
    c.effect = xm::effect::position_jump;
    c.parameter = static_cast<std::uint8_t>(to);
    return m;
}

std::set<std::int32_t> positions(int from, int past) {
    std::set<std::int32_t> s;
    for (int p = from; p < past; ++p) s.insert(p);
    return s;
}

struct played_case {
    const char* name;
    std::vector<std::uint8_t> module;
    std::set<std::int32_t> loop;  // the positions the song plays once it has looped
    // Calls whose target the song cannot reach, by name (each must be met).
    std::set<std::string> past_the_end;
};

void PrintTo(const played_case& c, std::ostream* os) { *os << c.name; }

std::vector<played_case> played_cases() {
    xm::simple_song fast = fixture::fast_song();
    return {
        // The show's waits on a 40-position song begin at: water 14:1, ripple
        // 18:1, still picture 21:1, smear 23:1 (each the row-1 read).
        {"water_aims_past_the_end", xm::serialise(plain_song(17)), positions(0, 17), {"water_scene"}},
        {"ripple_aims_past_the_end", xm::serialise(plain_song(19)), positions(0, 19), {"ripple_scene"}},
        {"still_picture_aims_past_the_end", xm::serialise(plain_song(22)), positions(0, 22), {"still_picture_scene"}},
        {"smear_aims_past_the_end_of_a_loop", xm::serialise(plain_song(25, 10)), positions(10, 25), {"smear_scene"}},
        // Two positions: from the first banner on, every target lies past the end.
        {"two_positions",
         xm::serialise(plain_song(2)),
         positions(0, 2),
         {"zoom_trail_banner(48000, 2)", "zoom_trail_banner(80000, 1)", "zoom_trail_banner(112000, 1)", "water_scene",
          "ripple_scene", "still_picture_scene", "smear_scene"}},
        // 18 jumps back to 15: the ripple's target 20 never comes.
        {"jump_back_loops_a_part",
         xm::serialise(with_jump(plain_song(40), 18, 15)),
         positions(15, 19),
         {"ripple_scene"}},
        // 15 jumps over 16 and 17 to 18, and the song loops to 16: the
        // water's target 17 does come, a whole loop later.
        {"jump_over_a_target_the_loop_plays",
         xm::serialise(with_jump(plain_song(40, 16), 15, 18)),
         positions(16, 40),
         {}},
        // Rows of 2.5/255 s, shorter than a pass.
        {"rows_of_ten_milliseconds", fixture::song(fast), positions(0, 40), {}},
    };
}

class PlayedSong : public ::testing::TestWithParam<played_case> {};

// Index of the poll that ends a wait for `steps` positions on from the
// read at index `from`, by the rule above; -1 if none. past_the_end: the
// wait ended without reading its target.
long target_end(const std::vector<read>& polls, long from, int steps, const std::set<std::int32_t>& loop,
                bool* past_the_end) {
    const std::int32_t target = polls[static_cast<std::size_t>(from)].position + steps;
    *past_the_end = false;
    int changes = 0;
    for (long i = from + 1; i < static_cast<long>(polls.size()); ++i) {
        const read& r = polls[static_cast<std::size_t>(i)];
        if (r.position == target) return i;
        if (r.position != polls[static_cast<std::size_t>(i - 1)].position) ++changes;
        if (changes >= steps && !loop.count(target)) {
            *past_the_end = true;
            return i;
        }
    }
    return -1;
}

long first_row(const std::vector<read>& polls, long from, std::int32_t row) {
    for (long i = from; i < static_cast<long>(polls.size()); ++i)
        if (polls[static_cast<std::size_t>(i)].row == row) return i;
    return -1;
}

TEST_P(PlayedSong, ShowEndsAndEveryPositionWaitEndsWhereTheRuleSays) {
    const played_case& c = GetParam();
    const std::string dir = fixture::show_dir(std::string("song_end_") + c.name, fixture::marked_data(), c.module);
    std::vector<scene_record> scenes;
    const auto r = fixture::run(dir, {}, 1, [&scenes](platform::virtual_backend& b) {
        b.on_scene = [&scenes](const platform::scene_event& e) {
            if (e.begin) scenes.push_back({e.name, {}});
        };
        b.on_poll = [&scenes](const kit_play_status_record& s) {
            if (!scenes.empty()) scenes.back().polls.push_back({s.position, s.row});
        };
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(scenes.size(), static_cast<std::size_t>(scene_call_count));
    std::set<std::string> met_past_the_end;
    for (const scene_record& s : scenes) {
        SCOPED_TRACE(s.name);
        const long last = static_cast<long>(s.polls.size()) - 1;
        long from = -1;
        int steps = 0;
        std::int32_t then_row = -1;  // the row waited for after the target, if any
        if (s.name.rfind("zoom_trail_banner", 0) == 0) {
            from = 0;
            steps = s.name.find(", 2)") != std::string::npos ? 2 : 1;
            then_row = 32;
        } else if (s.name == "water_scene" || s.name == "smear_scene" || s.name == "ripple_scene") {
            from = first_row(s.polls, 0, 1);
            steps = s.name == "ripple_scene" ? 2 : 3;
            then_row = s.name == "water_scene" ? 32 : s.name == "smear_scene" ? 48 : -1;
        } else if (s.name == "still_picture_scene") {
            from = first_row(s.polls, 0, 1) + 1;  // the target comes from the poll after row 1
            steps = 1;
        } else {
            continue;
        }
        ASSERT_GE(from, 0);
        bool past_the_end = false;
        const long end = target_end(s.polls, from, steps, c.loop, &past_the_end);
        ASSERT_GT(end, from);
        if (past_the_end) met_past_the_end.insert(s.name);
        if (then_row < 0) {
            EXPECT_EQ(end, last);
        } else {
            EXPECT_EQ(first_row(s.polls, end + 1, then_row), last);
        }
    }
    EXPECT_EQ(met_past_the_end, c.past_the_end);
}

INSTANTIATE_TEST_SUITE_P(Songs, PlayedSong, ::testing::ValuesIn(played_cases()),
                         [](const ::testing::TestParamInfo<played_case>& i) { return i.param.name; });

struct refused_case {
    const char* name;
    std::vector<std::uint8_t> module;
    const char* reason;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

std::vector<refused_case> refused_cases() {
    // Rows 32 and 48 only in the two patterns before the restart.
    xm::simple_song short_loop = fixture::show_length_song();
    short_loop.patterns = 6;
    short_loop.restart_position = 2;
    for (int p = 2; p < 6; ++p) short_loop.rows_of_pattern[p] = 32;
    // Row 48 only before the loop: the loop's patterns break at row 40.
    xm::simple_song broken_loop = fixture::show_length_song();
    broken_loop.patterns = 6;
    broken_loop.restart_position = 2;
    for (int p = 2; p < 6; ++p) broken_loop.break_at_row[p] = 40;
    // Headers that point past the end of the file: the song's own, and
    // a pattern's whose size wraps round in 32-bit arithmetic.
    auto with_le32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    const std::vector<std::uint8_t> plain = xm::serialise(plain_song(40));
    const std::size_t first_pattern = 60 + 276;
    return {
        {"song_header_past_the_end", with_le32(plain, 60, 0xFFFFFFFF),
         "the song's header says it is 4294967295 bytes long, which runs past the end of the file"},
        {"pattern_header_past_the_end", with_le32(plain, first_pattern, 0xFFFFFF00),
         "pattern 0's header says it is 4294967040 bytes long, which runs past the end of the file"},
        {"one_position", xm::serialise(plain_song(1)), "plays position 0 over and over"},
        {"loops_on_its_last_position", xm::serialise(plain_song(40, 39)), "plays position 39 over and over"},
        {"jumps_to_itself", xm::serialise(with_jump(plain_song(40), 30, 30)), "plays position 30 over and over"},
        {"waited_rows_only_before_the_loop", fixture::song(short_loop), "never plays row 32 or 48 again"},
        {"row_48_only_before_the_loop", fixture::song(broken_loop), "never plays row 48 again"},
    };
}

class RefusedSong : public ::testing::TestWithParam<refused_case> {};

TEST_P(RefusedSong, IsRefusedAtLoadWithItsReason) {
    const refused_case& c = GetParam();
    const std::string dir = fixture::show_dir(std::string("song_refused_") + c.name, fixture::marked_data(), c.module);
    const auto r = fixture::run(dir);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "MIDAS error: Invalid module file\n");
    EXPECT_NE(r.err.find(std::string("rof-dabb.xm: ")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.retrace_waits, 0) << "refused before any scene";
}

INSTANTIATE_TEST_SUITE_P(Songs, RefusedSong, ::testing::ValuesIn(refused_cases()),
                         [](const ::testing::TestParamInfo<refused_case>& i) { return i.param.name; });

}  // namespace
