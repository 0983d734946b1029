// The score of the stand-in music: one 64-row pattern for each of the
// song's 32 order positions, written so that the sections change where the
// show's scenes change.
#pragma once

#include <vector>

#include "tools/xm/xm_writer.h"

namespace standin::music {

inline constexpr int channels = 10;
inline constexpr int rows_per_position = 64;
inline constexpr int positions = 32;

// The pattern played at each order position, 0..31, in order.
std::vector<xm::pattern> compose_positions();

}  // namespace standin::music
