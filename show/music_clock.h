// Where the music is, as the show last read it.
#pragma once

#include <cstdint>

// The show keeps all four as its original did, though its scenes only ever
// read the position and the row.
extern std::int32_t music_position;  // order position
extern std::int32_t music_pattern;   // pattern playing there
extern std::int32_t music_row;       // row within the pattern
extern std::int32_t
    music_sync;  // the kit's last synchronisation command (-1 until the song has one); 0 before the first poll

// Reads the kit's play status into the four globals; a failure is fatal.
void poll_music_clock();

// The busy waits the scenes share. Each compares for equality once per
// poll; the position wait as position_target says.
void wait_for_row(std::int32_t row);
void wait_for_position(std::int32_t target);

// A target order position some positions ahead of the one last read, as
// the scenes set it (music_position + n). The wait for it ends when the
// music reads it; should the song, having changed position n times, loop
// or jump without it and never play it again, the wait ends at that n-th
// change instead: a target past the song's end stands for the position
// the song has gone on to.
class position_target {
public:
    explicit position_target(std::int32_t target);
    // After each poll: whether the wait is over.
    bool reached();

private:
    std::int32_t target_;
    std::int32_t changes_left_;  // position changes before the target would have come
    std::int32_t last_;          // position of the last poll
};

// Back to the values at program start; only for running the show again.
void reset_music_clock();
