// Scenes run in-process on a small back end whose music clock follows a
// script instead of a playing module, so that a test can put every poll of
// a scene at the position and row it needs, and look at each frame as the
// display shows it at a retrace.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/backend.h"
#include "platform/music_player.h"

namespace scripted {

using platform::music_status;

// What the music reads at poll number `poll` (0 for a scene's first poll).
using clock_script = std::function<music_status(long poll)>;

// A song played straight through from `position`, `row`: every poll
// finds the music `rows_per_poll` rows further on. Patterns have 64 rows
// unless `rows_of_position` gives the row count of a position (positions
// past its end have 64).
clock_script steady_song(int position, int row, int rows_per_poll = 1, std::vector<int> rows_of_position = {});

// The given reads in turn; the last one repeats for ever.
clock_script reads(std::vector<music_status> list);

class clock_backend : public platform::backend {
public:
    clock_script script = steady_song(0, 0);
    // Called at every retrace wait, before it returns: the frame buffer then
    // holds the image the display shows from this retrace on.
    std::function<void()> on_retrace;

    long polls() const { return static_cast<long>(poll_log.size()); }
    long retrace_waits() const { return retrace_waits_; }
    // Every poll's reading, and how many retrace waits came before it.
    std::vector<music_status> poll_log;
    std::vector<long> waits_before_poll;

    void set_graphics_mode() override {}
    void set_text_mode() override {}
    void wait_retrace() override;

    bool kit_detect_sound_card() override { return true; }
    bool kit_config_menu() override { return true; }
    bool kit_startup() override { return true; }
    bool kit_init() override { return true; }
    kit_module* kit_load_module(const char*) override { return nullptr; }
    bool kit_play_module(kit_module*, int) override { return true; }
    bool kit_play_status(kit_play_status_record* status) override;
    bool kit_stop_module(kit_module*) override { return true; }
    bool kit_free_module(kit_module*) override { return true; }
    bool kit_close() override { return true; }
    int kit_last_error() override { return 0; }

private:
    long retrace_waits_ = 0;
};

// The state the show's start-up leaves before its first scene (row table,
// zoom maps, identity fields, generator at its start, clock at 0, black
// frame buffer and palette), `data` as show_data (594304 bytes, a heap
// block of exactly that size so that the address sanitizer sees any read
// past it), and a clock_backend installed. Undone at the end of the scope.
class scene_env {
public:
    explicit scene_env(const std::vector<std::uint8_t>& data);
    ~scene_env();
    scene_env(const scene_env&) = delete;
    scene_env& operator=(const scene_env&) = delete;

    clock_backend backend;
};

// A data file of zeros, for tests that fill in only the regions they use.
std::vector<std::uint8_t> zero_data();

}  // namespace scripted
