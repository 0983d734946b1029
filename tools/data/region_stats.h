// What show-data info says a region holds: a line of statistics about a
// picture or a palette.
#pragma once

#include <cstdint>
#include <string>

#include "tools/data/data_regions.h"

namespace data_tool {

// Size, palette, how many pixels are not index 0, the indices used and,
// for banners and animation frames, what the scene makes of them.
std::string describe_picture(const data_region& region, const std::uint8_t* p);

// Entry 0 and whether it is black, the brightest entry, and how many
// entries are not black on screen.
std::string describe_palette(const std::uint8_t* palette768);

}  // namespace data_tool
