/*
 * Each music poll asks the script for reading number polls(), then logs it with the number of
 * retrace waits so far. scene_env prepares the show state and installs that back end for its
 * scope.
 */
#include "tests/support/scripted_clock.h"

#include <utility>

#include "platform/vga_state.h"
#include "show/data_layout.h"
#include "show/music_clock.h"
#include "show/show_data.h"
#include "tests/support/show_fixture.h"

namespace scripted {

clock_script steady_song(int position, int row, int rows_per_poll, std::vector<int> rows_of_position) {
    return [=](long poll) {
        auto rows_at = [&](int p) { return p < static_cast<int>(rows_of_position.size()) ? rows_of_position[p] : 64; };
        int p = position;
        long r = row + poll * rows_per_poll;
        while (r >= rows_at(p)) r -= rows_at(p++);
        return music_status{p, p, static_cast<std::int32_t>(r), -1};
    };
}

clock_script reads(std::vector<music_status> list) {
    return [list = std::move(list)](long poll) {
        return list[poll < static_cast<long>(list.size()) ? poll : list.size() - 1];
    };
}

void clock_backend::wait_retrace() {
    ++retrace_waits_;
    if (on_retrace) on_retrace();
}

bool clock_backend::kit_play_status(kit_play_status_record* status) {
    // The poll count is read before the reading is logged, so a scene's first poll asks the script
    // for reading 0.
    const music_status s = script(polls());
    poll_log.push_back(s);
    waits_before_poll.push_back(retrace_waits_);
    *status = {s.position, s.pattern, s.row, s.sync};
    return true;
}

scene_env::scene_env(const std::vector<std::uint8_t>& data) {
    fixture::prepare_show_state(data);
    reset_music_clock();
    platform::frame_buffer.fill(0);
    platform::dac.reset();
    platform::install(&backend);
}

scene_env::~scene_env() {
    platform::install(nullptr);
    release_show_data();
}

std::vector<std::uint8_t> zero_data() { return std::vector<std::uint8_t>(show_data_size, 0); }

}  // namespace scripted
