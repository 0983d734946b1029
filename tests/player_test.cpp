// The player that puts the show on screen, driven by scripted clocks: an
// output that takes 512-frame buffers on time (or a show that stalls and
// lets it run dry), and a display that refreshes at 60, 70.086 or 144 Hz.
// The show here is a stand-in that draws a different picture at every
// retrace but the odd still stretch, and keeps the margin ahead as the
// real one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/player/refresh_schedule.h"
#include "platform/player/ring_sound_sink.h"
#include "platform/player/show_player.h"
#include "platform/vga_timing.h"

namespace {

using namespace platform;
using namespace platform::player;

constexpr int rate = 48000;
constexpr std::int64_t buffer = 512;
constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t margin_frames = rate / 4;

// The picture of retrace r: still from retrace 300 to 339, a new one at
// every other retrace.
int picture_of(std::int64_t r) { return r >= 300 && r < 340 ? 300 : static_cast<int>(r); }

struct scripted_run {
    double refresh_hz;
    std::int64_t stall_from_ns = -1, stall_to_ns = -1;  // the show writes nothing then
    std::int64_t seconds = 8;
};

struct run_result {
    std::uint64_t refreshes = 0, pictures = 0, dropped = 0, underruns = 0;
    int failures = 0;
};

run_result play(const scripted_run& s) {
    ring_sound_sink sound(rate, 2, margin_frames, buffer);
    show_player player(sound);
    std::vector<std::int16_t> music(2 * 4800, 1000), out(2 * buffer);
    std::vector<std::uint8_t> indices(screen_size), palette(768);

    // The show: its clock is the music written; it offers the picture of
    // each retrace that has begun by then, and stops while stalled.
    std::int64_t next_retrace = 0;
    auto show_runs = [&](std::int64_t host) {
        if (host >= s.stall_from_ns && host < s.stall_to_ns) return;
        for (;;) {
            const std::int64_t show_ns = sound.written_ns();
            while (retrace_start_ns(next_retrace) <= show_ns) {
                if (player.frames().full()) return;  // waits for the player
                std::memset(indices.data(), picture_of(next_retrace) % 251, indices.size());
                palette[0] = static_cast<std::uint8_t>(picture_of(next_retrace) / 251);
                player.frames().offer(next_retrace, indices.data(), palette.data());
                ++next_retrace;
            }
            const std::size_t room = sound.room(host);
            if (room == 0) return;
            sound.write(music.data(), std::min<std::size_t>(room, 4800));
        }
    };

    // An independent model of what the speaker plays: every hand-over's
    // music frames, then silence, each buffer from the moment it is handed
    // over (the output holds the one buffer).
    struct hand_over {
        std::int64_t host, music_before, music;
    };
    std::vector<hand_over> handed;
    std::int64_t music_handed = 0;
    auto heard_show_ns = [&](std::int64_t host) -> std::int64_t {
        // The output frame at the speaker, counted from the first hand-over.
        if (handed.empty()) return 0;
        const std::int64_t at_frames_x1e9 = (host - handed.front().host) * rate;
        if (at_frames_x1e9 <= 0) return 0;
        const auto k = static_cast<std::size_t>(at_frames_x1e9 / (buffer * 1'000'000'000LL));
        const hand_over& h = handed[std::min(k, handed.size() - 1)];
        const std::int64_t into_ns = std::min<std::int64_t>(
            at_frames_x1e9 / rate - static_cast<std::int64_t>(k) * buffer * 1'000'000'000LL / rate,
            h.music * 1'000'000'000LL / rate);
        return h.music_before * 1'000'000'000LL / rate + into_ns;
    };

    const std::int64_t refresh_ns = static_cast<std::int64_t>(std::llround(1e9 / s.refresh_hz));
    const std::int64_t start = 5 * ms;  // the first hand-over
    run_result result;
    show_runs(0);
    sound.start(0);
    std::int64_t next_fill = start, next_refresh = start + 3 * ms;
    std::int64_t newest_due_shown = -1;
    while (std::min(next_fill, next_refresh) < s.seconds * 1'000'000'000LL) {
        if (next_fill <= next_refresh) {
            const std::uint64_t before = sound.handed();
            sound.fill(out.data(), buffer, next_fill);
            handed.push_back({next_fill, music_handed, static_cast<std::int64_t>(sound.handed() - before)});
            music_handed = static_cast<std::int64_t>(sound.handed());
            show_runs(next_fill);
            next_fill = start + static_cast<std::int64_t>(handed.size()) * buffer * 1'000'000'000LL / rate;
            continue;
        }
        const std::int64_t scanout = next_refresh;
        next_refresh += refresh_ns;
        const refresh_outcome r = player.refresh(scanout);
        const std::int64_t heard = heard_show_ns(scanout);
        const std::int64_t due = last_retrace_begun_by(heard);
        // The player's heard time is the speaker's, to the nanosecond's rounding.
        if (std::llabs(r.heard_show_ns - heard) > 1000) {
            ADD_FAILURE() << "heard " << r.heard_show_ns << " against " << heard << " at " << scanout;
            ++result.failures;
        }
        // On screen: the picture of the last retrace begun by what is heard,
        // never one of a later retrace, never an older one while a newer is due.
        const std::int64_t latest_offered_due = std::min(due, next_retrace - 1);
        std::int64_t expected = latest_offered_due;
        while (expected > 0 && picture_of(expected - 1) == picture_of(expected)) --expected;
        if (r.retrace > due || (latest_offered_due >= 0 && r.retrace != expected && r.retrace < expected)) {
            ADD_FAILURE() << "at " << scanout / ms << " ms: retrace " << r.retrace << " shown, " << expected << " due";
            ++result.failures;
        }
        if (r.picture) newest_due_shown = r.picture->retrace;
        if (result.failures > 5) break;
        show_runs(scanout);
    }
    result.refreshes = player.refreshes();
    result.pictures = player.pictures();
    result.dropped = player.dropped();
    result.underruns = sound.underruns();
    EXPECT_GE(newest_due_shown, 0);
    return result;
}

TEST(Player, EachRefreshShowsTheRetraceHeardAndDropsWhatItCannotShow) {
    const struct {
        double hz;
        bool drops;  // fewer refreshes than retraces: some pictures are never shown
    } displays[] = {{60.0, true}, {retrace_rate_hz, false}, {144.0, false}};
    for (const auto& d : displays) {
        SCOPED_TRACE(d.hz);
        const run_result r = play({d.hz});
        EXPECT_EQ(r.failures, 0);
        EXPECT_EQ(r.underruns, 0u);
        // 8 s of a new picture at most retraces: about 560 retraces,
        // 39 of them without a new picture.
        const double retraces = 8 * retrace_rate_hz;
        if (d.drops) {
            EXPECT_GT(r.dropped, 50u);
            EXPECT_NEAR(static_cast<double>(r.pictures), 8 * d.hz * (retraces - 40) / retraces, 25);
        } else {
            EXPECT_LE(r.dropped, 2u) << "a refresh close to a retrace may just miss one";
            EXPECT_NEAR(static_cast<double>(r.pictures), retraces - 39, 8);
        }
    }
}

TEST(Player, AStalledShowIsAnUnderrunAndThePictureWaitsWithTheSound) {
    // The show writes nothing from 2 s to 3 s: the quarter second ahead
    // runs out at about 2.25 s, the music and the picture stop, and both
    // go on together from where they were.
    for (const double hz : {60.0, retrace_rate_hz, 144.0}) {
        SCOPED_TRACE(hz);
        const run_result r = play({hz, 2000 * ms, 3000 * ms});
        EXPECT_EQ(r.failures, 0);
        EXPECT_EQ(r.underruns, 1u) << "one stall, one underrun";
    }
}

TEST(Player, QueueKeepsOnlyPicturesThatChangeAndHandsOverTheNewestDue) {
    frame_queue q(4);
    std::vector<std::uint8_t> a(screen_size, 1), b(screen_size, 2), pal(768, 0);
    EXPECT_TRUE(q.offer(0, a.data(), pal.data()));
    EXPECT_FALSE(q.offer(1, a.data(), pal.data())) << "the same picture";
    pal[5] = 9;
    EXPECT_TRUE(q.offer(2, a.data(), pal.data())) << "a palette change is a new picture";
    EXPECT_TRUE(q.offer(3, b.data(), pal.data()));
    EXPECT_TRUE(q.offer(7, a.data(), pal.data()));
    EXPECT_TRUE(q.full());
    EXPECT_EQ(q.take_due(-1), nullptr);
    const frame* f = q.take_due(5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->retrace, 3);
    EXPECT_EQ(f->indices[0], 2);
    EXPECT_EQ(q.dropped(), 2u) << "retraces 0 and 2 passed unseen";
    EXPECT_EQ(q.take_due(6), nullptr) << "nothing new: the picture stays";
    EXPECT_EQ(q.take_due(7)->retrace, 7);
    EXPECT_EQ(q.size(), 0u);
}

TEST(Player, RefreshesComeAtTheModesRateInPhaseWithTheLastOneSeen) {
    refresh_schedule at_60(60.0);
    EXPECT_EQ(at_60.period_ns(), 16'666'667);
    const struct {
        std::int64_t phase, t, next;
    } cases[] = {
        {0, 0, 16'666'667},  // a refresh at t itself is not after it
        {0, 1, 16'666'667},
        {0, 16'666'667, 33'333'334},
        {5'000'000, 4'999'999, 5'000'000},              // just before the phase
        {5'000'000, -20'000'000, -11'666'667},          // long before it
        {1'000'000'000, 2'000'000'000, 2'000'000'020},  // in phase with the last vertical blank seen
    };
    for (const auto& c : cases) {
        refresh_schedule r(60.0);
        r.saw_refresh(c.phase);
        EXPECT_EQ(r.next_after(c.t), c.next) << c.phase << " " << c.t;
    }
    EXPECT_EQ(refresh_schedule(0).period_ns(), 16'666'667) << "a mode that names no rate";
    EXPECT_EQ(refresh_schedule(144).period_ns(), 6'944'444);
}

}  // namespace
