// Stand-in full-screen pictures, each with its own palette (8-bit stored
// components; the display shows each byte divided by 4).
#pragma once

#include "tools/pictures/pictures_common.h"

namespace pictures {

constexpr int full_width = 320, full_height = 200;

struct full_picture {
    canvas pixels;           // 320x200
    stored_palette palette;  // the palette it is shown under
};

// A lake at sunset: sky, sun, two mountain ranges with trees, and their
// wavy reflection in the water below the horizon.
full_picture water_picture();

// A Mandelbrot set detail; entry 0 (the set itself) is black.
full_picture still_picture();

// Lettering over a dusk sky above a chequered floor running to the horizon.
full_picture smear_picture();

}  // namespace pictures
