/*
 * Copies the sound kit's play status into four globals on every poll and builds the scenes' busy
 * waits on top of them. wait_for_row polls until the row equals its target, and wait_for_position
 * polls until a position_target built from the position last read reports that it is reached.
 */
#include "show/music_clock.h"

#include "platform/platform.h"
#include "show/show_main.h"

std::int32_t music_position = 0;
std::int32_t music_pattern = 0;
std::int32_t music_row = 0;
std::int32_t music_sync = 0;

namespace {
kit_play_status_record play_status;
}

void poll_music_clock() {
    if (!kit_play_status(&play_status)) fatal_sound_error();
    music_position = play_status.position;
    music_pattern = play_status.pattern;
    music_row = play_status.row;
    music_sync = play_status.sync;
}

void wait_for_row(std::int32_t row) {
    do poll_music_clock();
    while (music_row != row);
}

void wait_for_position(std::int32_t target) {
    position_target t(target);
    do poll_music_clock();
    while (!t.reached());
}

// The change budget is the distance from the position last read: at position 3 with target 5, two
// position changes are allowed before the fallback applies.
position_target::position_target(std::int32_t target)
    : target_(target), changes_left_(target - music_position), last_(music_position) {}

bool position_target::reached() {
    if (music_position == target_) return true;
    if (music_position != last_) {
        last_ = music_position;
        --changes_left_;
    }
    // Once the budget is spent, the wait ends only when kit_song_plays_position reports false for
    // the target.
    return changes_left_ <= 0 && !kit_song_plays_position(target_);
}

void reset_music_clock() {
    music_position = music_pattern = music_row = music_sync = 0;
    play_status = {};
}
