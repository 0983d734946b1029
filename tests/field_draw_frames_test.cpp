// Which draw of a field pass the frames show: in the water, ripple and
// smear scenes each pass draws the whole screen twice, and each draw is on
// screen for half the pass, so at pace 35 (a pass is two retraces, less
// 1/41 of one) the frames show first and second draws in turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/virtual_backend.h"
#include "show/run_show.h"
#include "tests/support/show_fixture.h"

namespace {

std::uint64_t screen_hash() {
    std::uint64_t h = 1469598103934665603ULL;
    for (int i = 0; i < screen_size; ++i) h = (h ^ screen[i]) * 1099511628211ULL;
    return h;
}

// Notes each full-screen draw: which of its pass it is and what it drew.
class draw_noting_backend : public platform::virtual_backend {
public:
    using virtual_backend::virtual_backend;
    int draw_of_pass = 0;  // 1 or 2 after a draw; 0 before the scene's first
    std::uint64_t drawn = 0;
    bool polled_since_draw = true;

    void full_screen_drawn() override {
        draw_of_pass = polled_since_draw ? 1 : draw_of_pass + 1;
        polled_since_draw = false;
        drawn = screen_hash();
        virtual_backend::full_screen_drawn();
    }
    bool kit_play_status(kit_play_status_record* status) override {
        polled_since_draw = true;
        return virtual_backend::kit_play_status(status);
    }
};

struct field_frames {
    std::vector<int> draws;   // per frame of the scene's passes: 1 or 2
    long not_last_drawn = 0;  // frames that are not the picture last drawn
};

TEST(FieldDrawFrames, FramesOfEachFieldSceneShowFirstAndSecondDrawsInTurn) {
    const std::string dir =
        fixture::show_dir("field_draw_frames", fixture::marked_data(), fixture::song(fixture::show_length_song()));
    platform::virtual_options o;
    o.capture_console = true;
    draw_noting_backend b(o);
    b.set_data_dir(dir);
    std::map<std::string, field_frames> scenes;
    field_frames* current = nullptr;
    b.on_scene = [&](const platform::scene_event& e) {
        const std::string name = e.name;
        const bool field = name == "water_scene" || name == "ripple_scene" || name == "smear_scene";
        current = e.begin && field ? &scenes[name] : nullptr;
        b.draw_of_pass = 0;
    };
    b.on_frame = [&](std::int64_t) {
        if (!current || b.draw_of_pass == 0) return;
        current->draws.push_back(b.draw_of_pass);
        if (screen_hash() != b.drawn) ++current->not_last_drawn;
    };
    ASSERT_EQ(run_show(b, 1), 0) << b.error_text();
    ASSERT_EQ(scenes.size(), 3u);
    for (const auto& [name, f] : scenes) {
        SCOPED_TRACE(name);
        ASSERT_GT(f.draws.size(), 1000u);
        EXPECT_EQ(f.not_last_drawn, 0);
        long firsts = 0, repeats = 0;
        for (std::size_t i = 0; i < f.draws.size(); ++i) {
            firsts += f.draws[i] == 1;
            if (i > 0 && f.draws[i] == f.draws[i - 1]) ++repeats;
        }
        const double share = static_cast<double>(firsts) / static_cast<double>(f.draws.size());
        std::printf("%s: %zu frames, %.2f%% first draws, %ld frames repeat the frame before\n", name.c_str(),
                    f.draws.size(), 100 * share, repeats);
        // A half pass holds two retrace starts once in 811 halves; more
        // come only where a scene's passes begin after a wait.
        EXPECT_LE(repeats, static_cast<long>(f.draws.size()) / 811 + 3);
        EXPECT_NEAR(share, 0.5, 0.005);
    }
}

}  // namespace
