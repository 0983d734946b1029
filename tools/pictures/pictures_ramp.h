// Stand-in pictures shown under the blue-to-white ramp palette, where the
// brightness rises with the index: the three slide-in pictures, the three
// zoom-trail banners and the two still banners.
#pragma once

#include "tools/pictures/pictures_common.h"

namespace pictures {

constexpr int slide_in_width = 160, slide_in_height = 100;
constexpr int band_width = 320, band_height = 100;

// k = 0: ray-traced spheres on a chequered floor; 1: a ringed torus;
// 2: a chrome emblem. 160x100, copied whole (index 0 shows black).
canvas slide_in_picture(int k);

// k = 0..2: the group name, "PRESENTS" and the title. 320x100 lettering,
// index 0 transparent; every other index is a multiple of 5 so that the
// zoom's decay of 5 per pass takes each trail down to exactly 0.
canvas zoom_banner(int k);

// k = 0..1: greetings and farewell lettering, 320x100, shown whole on black.
canvas still_banner(int k);

// Turns a brightness 0..fix_one (or above, clipped) into the ramp index
// of that brightness.
std::uint8_t ramp_index(std::int64_t brightness);

}  // namespace pictures
