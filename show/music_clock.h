// Where the music is, as the show last read it.
#pragma once

#include <cstdint>

extern std::int32_t music_position;  // order position
extern std::int32_t music_pattern;   // pattern playing there
extern std::int32_t music_row;       // row within the pattern
extern std::int32_t music_sync;      // last synchronisation command, -1 before the first

// Reads the kit's play status into the four globals; a failure is fatal.
void poll_music_clock();

// The busy waits the scenes share. Each compares for equality once per poll.
void wait_for_row(std::int32_t row);
void wait_for_position(std::int32_t target);
void wait_for_new_position();

// Back to the values at program start; only for running the show again.
void reset_music_clock();
