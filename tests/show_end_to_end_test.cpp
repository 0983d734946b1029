// The whole show on the virtual back end, from start-up to text mode: all
// 26 calls of the scene order, each ending where the music says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_backend.h"
#include "show/data_layout.h"
#include "show/run_show.h"
#include "show/show_main.h"
#include "tests/support/show_fixture.h"
#include "tools/pictures/standin_data.h"
#include "tools/standin/standin_music.h"

namespace {

struct read {
    std::int32_t position, row;
    long waits;  // retrace waits of the scene before this poll
};

struct scene_span {
    int number = 0;
    platform::scene_event begin{}, end{};
    long waits = 0;
    std::vector<read> polls;
};

struct show_run {
    int status = -1;
    std::string out, err;
    bool graphics_at_end = true;
    std::vector<scene_span> scenes;
    int unpaired_events = 0;
};

show_run run_whole_show(const std::string& name, const std::vector<std::uint8_t>& data,
                        const std::vector<std::uint8_t>& module) {
    const std::string dir = fixture::show_dir(name, data, module);
    platform::virtual_options options;
    options.capture_console = true;
    platform::virtual_backend b(options);
    b.set_data_dir(dir);
    show_run run;
    long waits_at_begin = 0;
    b.on_scene = [&](const platform::scene_event& e) {
        if (e.begin) {
            run.scenes.push_back({e.number, e, {}, 0, {}});
            waits_at_begin = b.retrace_waits();
        } else if (!run.scenes.empty() && run.scenes.back().number == e.number) {
            run.scenes.back().end = e;
            run.scenes.back().waits = b.retrace_waits() - waits_at_begin;
        } else {
            ++run.unpaired_events;
        }
    };
    b.on_poll = [&](const kit_play_status_record& s) {
        if (!run.scenes.empty())
            run.scenes.back().polls.push_back({s.position, s.row, b.retrace_waits() - waits_at_begin});
    };
    run.status = run_show(b, 1);
    run.out = b.console_text();
    run.err = b.error_text();
    run.graphics_at_end = b.graphics_mode();
    return run;
}

// What each call of the scene order is, as far as its clock goes.
enum class kind {
    instant,
    slide_in,
    fade_out,
    banner_n2,
    banner_n1,
    animation,
    water,
    ripple,
    still_banner,
    still_picture,
    smear
};
constexpr kind show_order[scene_call_count] = {
    kind::instant,      kind::instant,   kind::slide_in, kind::fade_out, kind::instant,      kind::instant,
    kind::banner_n2,    kind::instant,   kind::slide_in, kind::fade_out, kind::instant,      kind::instant,
    kind::banner_n1,    kind::instant,   kind::slide_in, kind::fade_out, kind::instant,      kind::instant,
    kind::banner_n1,    kind::animation, kind::water,    kind::ripple,   kind::still_banner, kind::still_picture,
    kind::still_banner, kind::smear};

// Index of the first poll from `from` on that satisfies `test`; -1 if none.
template <typename Test>
long first_poll(const scene_span& s, long from, Test test) {
    for (long i = from; i < static_cast<long>(s.polls.size()); ++i)
        if (test(s.polls[i])) return i;
    return -1;
}

// Checks one scene against its clock rule; `what` names it in messages.
void check_scene(const scene_span& s, kind k) {
    const std::string what = "call " + std::to_string(s.number) + " (" + s.begin.name + ")";
    SCOPED_TRACE(what);
    const auto& m0 = s.begin.music;
    const auto& m1 = s.end.music;
    const long last = static_cast<long>(s.polls.size()) - 1;
    auto ends_at = [&](std::int32_t position, std::int32_t row) {
        EXPECT_EQ(m1.position, position);
        EXPECT_EQ(m1.row, row);
        ASSERT_GE(last, 0);
        EXPECT_EQ(s.polls[last].position, position);
        EXPECT_EQ(s.polls[last].row, row);
    };
    auto fixed_length = [&](long waits) {
        EXPECT_EQ(s.waits, waits);
        EXPECT_TRUE(s.polls.empty());
    };
    switch (k) {
        case kind::instant:
            fixed_length(0);
            EXPECT_EQ(s.end.time_ns, s.begin.time_ns);
            break;
        case kind::slide_in: fixed_length(320); break;
        case kind::fade_out: fixed_length(64); break;
        case kind::still_banner: fixed_length(1 + 64 + 64); break;
        case kind::banner_n2:
        case kind::banner_n1: {
            // Target from the poll at the start; stamp until it is read,
            // erase until row 32 is read; two retraces a step.
            const std::int32_t n = k == kind::banner_n2 ? 2 : 1;
            ASSERT_GE(last, 1);
            EXPECT_EQ(s.polls[0].position, m0.position);
            const long target_read = first_poll(s, 1, [&](const read& r) { return r.position == m0.position + n; });
            ASSERT_GE(target_read, 1);
            EXPECT_EQ(s.polls[target_read].row, 0) << "the stamping ends as the target position begins";
            EXPECT_EQ(first_poll(s, target_read + 1, [](const read& r) { return r.row == 32; }), last);
            EXPECT_EQ(s.waits, 2 * last);
            ends_at(m0.position + n, 32);
            break;
        }
        case kind::animation: {
            // Nothing drawn until a new position; one frame picture per
            // position; ends as the seventh position after the start begins.
            const long new_position = first_poll(s, 1, [&](const read& r) { return r.position != m0.position; });
            ASSERT_GE(new_position, 1);
            EXPECT_EQ(s.polls[new_position].position, m0.position + 1);
            EXPECT_EQ(s.polls[new_position].waits, 0);
            int changes = 0;
            for (long i = new_position + 1; i <= last; ++i)
                if (s.polls[i].position != s.polls[i - 1].position) ++changes;
            EXPECT_EQ(changes, 6);
            EXPECT_EQ(s.waits, 2 * (last - new_position));
            ends_at(m0.position + 7, 0);
            break;
        }
        case kind::water:
        case kind::smear: {
            // Set-up retraces (black palette, and the water's fade-in), a
            // wait for row 1 at position P, drops until P + 3 begins, calm
            // until row 32 (water) or 48 (smear).
            EXPECT_EQ(s.waits, k == kind::water ? 65 : 1);
            ASSERT_GE(last, 0);
            EXPECT_EQ(s.polls[0].waits, s.waits) << "every retrace wait comes before the first poll";
            const long row_1 = first_poll(s, 0, [](const read& r) { return r.row == 1; });
            ASSERT_GE(row_1, 0);
            const std::int32_t P = s.polls[row_1].position;
            const long drops_end = first_poll(s, row_1 + 1, [&](const read& r) { return r.position == P + 3; });
            ASSERT_GT(drops_end, row_1);
            EXPECT_EQ(s.polls[drops_end].row, 0) << "the drops end as position P + 3 begins";
            const std::int32_t calm_row = k == kind::water ? 32 : 48;
            EXPECT_EQ(first_poll(s, drops_end + 1, [&](const read& r) { return r.row == calm_row; }), last);
            ends_at(P + 3, calm_row);
            break;
        }
        case kind::ripple: {
            EXPECT_EQ(s.waits, 0);
            const long row_1 = first_poll(s, 0, [](const read& r) { return r.row == 1; });
            ASSERT_GE(row_1, 0);
            const std::int32_t P = s.polls[row_1].position;
            EXPECT_EQ(first_poll(s, row_1 + 1, [&](const read& r) { return r.position == P + 2; }), last);
            ends_at(P + 2, 0);
            break;
        }
        case kind::still_picture: {
            // Row 1, one more poll for the target, then that position + 1.
            EXPECT_EQ(s.waits, 1);
            const long row_1 = first_poll(s, 0, [](const read& r) { return r.row == 1; });
            ASSERT_GE(row_1, 0);
            ASSERT_GT(last, row_1 + 1);
            const std::int32_t P = s.polls[row_1 + 1].position;
            EXPECT_EQ(first_poll(s, row_1 + 2, [&](const read& r) { return r.position == P + 1; }), last);
            ends_at(P + 1, 0);
            break;
        }
    }
}

void check_whole_run(const show_run& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.graphics_at_end) << "the show ends in text mode";
    EXPECT_EQ(r.unpaired_events, 0);
    ASSERT_EQ(r.scenes.size(), static_cast<std::size_t>(scene_call_count));
    for (int i = 0; i < scene_call_count; ++i) {
        const scene_span& s = r.scenes[i];
        ASSERT_EQ(s.number, i + 1);
        ASSERT_FALSE(s.end.begin) << "call " << i + 1 << " never ended";
        // The main routine adds no time between two calls.
        if (i > 0) {
            EXPECT_EQ(s.begin.time_ns, r.scenes[i - 1].end.time_ns) << "call " << i + 1;
        }
        check_scene(s, show_order[i]);
    }
}

const std::vector<std::uint8_t>& standin_data() {
    static const std::vector<std::uint8_t> data = make_standin_data();
    return data;
}

const std::vector<std::uint8_t>& standin_module() {
    static const std::vector<std::uint8_t> module = standin::make_standin_module();
    return module;
}

const show_run& standin_run() {
    static const show_run run = run_whole_show("e2e_standin", standin_data(), standin_module());
    return run;
}

TEST(ShowEndToEnd, StandInShowRunsEveryCallOnItsClockAndEndsQuietly) { check_whole_run(standin_run()); }

// The named points of the show, read straight off the timeline.
TEST(ShowEndToEnd, StandInShowTimelineAtItsNamedPoints) {
    const auto& sc = standin_run().scenes;
    ASSERT_EQ(sc.size(), static_cast<std::size_t>(scene_call_count));
    auto ends = [&](int call) { return sc[call - 1].end.music; };
    auto begins = [&](int call) { return sc[call - 1].begin.music; };
    // The first poll of the show is the first banner's: after a slide-in
    // and a fade-out, 384 retraces, still inside position 0.
    EXPECT_EQ(begins(7).position, 0);
    EXPECT_EQ(ends(7).position, 2);
    EXPECT_EQ(ends(7).row, 32);
    EXPECT_EQ(ends(13).position, begins(13).position + 1);
    EXPECT_EQ(ends(19).position, begins(19).position + 1);
    EXPECT_EQ(ends(20).row, 0);
    EXPECT_EQ(ends(21).row, 32);
    EXPECT_EQ(ends(22).row, 0);
    EXPECT_EQ(ends(24).row, 0);
    EXPECT_EQ(ends(26).row, 48);
    // Each clock wait brings the show back into step: the ripple, the still
    // picture and the smear begin their motion on the row 1 after the
    // scene before them ended.
    EXPECT_EQ(ends(22).position, ends(21).position + 1 + 2);
    EXPECT_EQ(ends(26).position, ends(24).position + 1 + 3);
}

// The pictures never steer the show: with any bytes at all in the data
// file it runs the same, reads nothing outside it (the sanitizer build
// checks that) and ends the same way.
TEST(ShowEndToEnd, AnyDataFileRunsTheSameShow) {
    struct data_case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    const data_case cases[] = {{"random", fixture::random_data(12345)}, {"all_255", fixture::uniform_data(255)}};
    for (const data_case& c : cases) {
        SCOPED_TRACE(c.name);
        const show_run r = run_whole_show(std::string("e2e_") + c.name, c.data, standin_module());
        check_whole_run(r);
        ASSERT_EQ(r.scenes.size(), standin_run().scenes.size());
        for (std::size_t i = 0; i < r.scenes.size(); ++i) {
            EXPECT_EQ(r.scenes[i].begin.time_ns, standin_run().scenes[i].begin.time_ns) << "call " << i + 1;
            EXPECT_EQ(r.scenes[i].end.time_ns, standin_run().scenes[i].end.time_ns) << "call " << i + 1;
        }
    }
}

// The plain test song of 64-row patterns carries the show just as well.
TEST(ShowEndToEnd, PlainSongRunsEveryCallOnItsClock) {
    check_whole_run(run_whole_show("e2e_plain", fixture::marked_data(), fixture::song(fixture::show_length_song())));
}

}  // namespace
