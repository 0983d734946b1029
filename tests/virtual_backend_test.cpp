// The deterministic clock: retraces, the pace of the scenes that never
// wait for the retrace, the music rendered in step, the time limit.
#include <gtest/gtest.h>

#include "platform/virtual_backend.h"
#include "show/music_clock.h"
#include "tests/support/show_fixture.h"

namespace {

using platform::retrace_start_ns;

constexpr std::int64_t ms = 1000000;

class installed_backend {
public:
    explicit installed_backend(platform::virtual_options o = {}) : b(quiet(o)) { platform::install(&b); }
    ~installed_backend() { platform::install(nullptr); }
    platform::virtual_backend b;

private:
    static platform::virtual_options quiet(platform::virtual_options o) {
        o.capture_console = true;
        return o;
    }
};

TEST(Retrace, RecursAtTheRateOf320x200Mode) {
    EXPECT_EQ(retrace_start_ns(0), 0);
    EXPECT_NEAR(static_cast<double>(retrace_start_ns(1)), 1e9 / 70.086, 1000.0);
    // No drift: 25175000 retraces take exactly 800 x 449 seconds.
    EXPECT_EQ(retrace_start_ns(25175000), 359200LL * 1000000000LL);
}

TEST(Retrace, EachWaitReturnsInARetraceNoEarlierWaitReturnedIn) {
    installed_backend t;
    std::vector<std::int64_t> returned;
    for (int i = 0; i < 5; ++i) {
        wait_retrace();
        returned.push_back(t.b.now_ns());
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(returned[static_cast<std::size_t>(i)], retrace_start_ns(i));
}

TEST(Retrace, WaitInsideARetraceInProgressReturnsAtOnce) {
    installed_backend t;
    t.b.advance_to(retrace_start_ns(5) + 20000);  // 20 us into retrace 5
    wait_retrace();
    EXPECT_EQ(t.b.now_ns(), retrace_start_ns(5) + 20000);
    wait_retrace();  // retrace 5 is taken: the next one
    EXPECT_EQ(t.b.now_ns(), retrace_start_ns(6));
    t.b.advance_to(retrace_start_ns(6) + 200000);  // past the end of retrace 6's sync
    wait_retrace();
    EXPECT_EQ(t.b.now_ns(), retrace_start_ns(7));
}

TEST(Pace, PassesThatDrawTakeOneOverThePaceEachAndBusyPollsAMillisecond) {
    struct pace_case {
        double pace;
        std::int64_t interval_ns, busy_ns;
        bool split;  // the first draw holds the first half of the pass
    };
    for (const pace_case c : {pace_case{35, 28571429, 1 * ms, true}, pace_case{70, 14285714, 1 * ms, true},
                              pace_case{0, 200000, 200000, false}}) {
        SCOPED_TRACE(c.pace);
        platform::virtual_options o;
        o.pace = c.pace;
        fixture::music_session session(fixture::song(fixture::show_length_song()), o);
        poll_music_clock();  // after the start: no pass, no busy turn
        EXPECT_EQ(session.backend.now_ns(), 0);
        for (int i = 1; i <= 10; ++i) {
            poll_music_clock();  // nothing drawn: a turn of a busy wait
            EXPECT_EQ(session.backend.now_ns(), i * c.busy_ns);
        }
        const std::int64_t start = session.backend.now_ns();
        for (int i = 0; i < 10; ++i) {
            const std::int64_t pass_start = session.backend.now_ns();
            full_screen_drawn();
            EXPECT_EQ(session.backend.now_ns(), c.split ? pass_start + c.interval_ns / 2 : pass_start);
            const std::int64_t after_first = session.backend.now_ns();
            full_screen_drawn();
            EXPECT_EQ(session.backend.now_ns(), after_first) << "the second draw takes no time of its own";
            poll_music_clock();
        }
        EXPECT_EQ(session.backend.now_ns() - start, 10 * c.interval_ns);
    }
}

TEST(Pace, FramesOfAPassShowItsFirstDrawThenItsSecond) {
    // At pace 35 a half pass (14.2857 ms) is 17.6 us longer than a retrace:
    // each half holds one retrace start, save one in 811 that holds two
    // (its draw then stays for two frames).
    fixture::music_session session(fixture::song(fixture::show_length_song()));
    set_graphics_mode();
    std::vector<std::uint8_t> shown;  // what each frame shows
    session.backend.on_frame = [&shown](std::int64_t) { shown.push_back(screen[0]); };
    poll_music_clock();
    const int passes = 2000;
    for (int i = 0; i < passes; ++i) {
        screen[0] = 1;  // first draw
        full_screen_drawn();
        screen[0] = 2;  // second draw
        full_screen_drawn();
        poll_music_clock();
    }
    long firsts = 0, repeats = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        firsts += shown[i] == 1;
        if (i > 0 && shown[i] == shown[i - 1]) ++repeats;
    }
    // Retraces 0..4004 begin within the 4000 halves (57.14 s, the first
    // half starting with retrace 0): five draws are held twice.
    EXPECT_EQ(static_cast<long>(shown.size()), 4005);
    EXPECT_EQ(repeats, 5);
    EXPECT_NEAR(static_cast<double>(firsts) / static_cast<double>(shown.size()), 0.5, 0.001);
}

TEST(Pace, PollsAfterARetraceWaitAreNotPaced) {
    fixture::music_session session(fixture::song(fixture::show_length_song()));
    for (int i = 0; i < 10; ++i) {
        wait_retrace();
        poll_music_clock();
    }
    EXPECT_EQ(session.backend.now_ns(), retrace_start_ns(9));
}

TEST(VirtualMusic, AudioKeepsStepWithTheClock) {
    fixture::music_session session(fixture::song(fixture::show_length_song()));
    std::uint64_t delivered = 0;
    session.backend.on_audio = [&delivered](const std::int16_t*, std::size_t n) { delivered += n; };
    session.backend.advance_to(1234567 * ms / 1000);  // 1.234567 s
    EXPECT_EQ(delivered, 59259u);                     // 48000 * 1.234567, rounded down
    EXPECT_EQ(session.backend.audio_frames(), delivered);
}

TEST(VirtualMusic, RenderedAudioDoesNotDependOnHowTimeWasCut) {
    // The same 3 s of music, once in one step and once in 997 small ones.
    auto render = [](int steps) {
        fixture::music_session session(fixture::song(fixture::show_length_song()));
        std::vector<std::int16_t> audio;
        session.backend.on_audio = [&audio](const std::int16_t* s, std::size_t n) {
            audio.insert(audio.end(), s, s + 2 * n);
        };
        for (int k = 1; k <= steps; ++k) session.backend.advance_to(3000 * ms * k / steps);
        return audio;
    };
    const auto one = render(1);
    const auto many = render(997);
    ASSERT_EQ(one.size(), 2u * 144000u);
    EXPECT_TRUE(one == many);
    std::int64_t energy = 0;
    for (std::int16_t v : one) energy += v < 0 ? -v : v;
    EXPECT_GT(energy, 0) << "the song should be audible";
}

TEST(VirtualMusic, ShowThatRunsPastTheTimeLimitIsStopped) {
    // A show of several minutes given 30 s of show time.
    const std::string dir =
        fixture::show_dir("time_limit", fixture::marked_data(), fixture::song(fixture::show_length_song()));
    platform::virtual_options o;
    o.max_seconds = 30;
    const auto r = fixture::run(dir, o);
    EXPECT_EQ(r.status, platform::time_limit_status);
    EXPECT_EQ(r.end_ns, 30000 * ms);
    EXPECT_NE(r.err.find("30"), std::string::npos) << r.err;
}

TEST(VirtualShow, TwoRunsGiveTheSameFramesAndMusic) {
    const std::string dir = fixture::show_dir("twice", fixture::marked_data(), fixture::song(fixture::fast_song()));
    auto fingerprint = [&dir] {
        std::uint64_t h = 1469598103934665603ULL;
        auto mix = [&h](const void* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const std::uint8_t*>(p)[i]) * 1099511628211ULL;
        };
        fixture::run(dir, {}, 1, [&](platform::virtual_backend& b) {
            b.on_frame = [&](std::int64_t n) {
                mix(&n, sizeof n);
                mix(screen, screen_size);
            };
            b.on_audio = [&](const std::int16_t* s, std::size_t n) { mix(s, n * 4); };
        });
        return h;
    };
    EXPECT_EQ(fingerprint(), fingerprint());
}

}  // namespace
