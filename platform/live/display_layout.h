// Where the 320x200 picture goes in a window of any size: shown at 4:3
// (pixels 5:6, as on a 4:3 monitor), as large as fits, centred, black
// around it; and the sharp scaling that gets it there: nearest-neighbour
// up to whole multiples at least as large, then a smooth fit, so every
// source pixel keeps hard edges and only the edge rows and columns blend.
#pragma once

namespace platform::live {

struct layout_rect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const layout_rect&, const layout_rect&) = default;
};

// The largest 4:3 rectangle in an output of w x h, centred.
layout_rect fit_4_3(int output_w, int output_h);

struct sharp_factors {
    int x = 1, y = 1;
    friend bool operator==(const sharp_factors&, const sharp_factors&) = default;
};
// Whole multiples of 320 and 200 that just cover the target size.
sharp_factors sharp_scale(int target_w, int target_h);

// Initial window size: a given scale (320s x 240s), or with scale 0 the
// largest that fits in the desktop with room to spare, at least 2.
layout_rect initial_window(int scale, int desktop_w, int desktop_h);

}  // namespace platform::live
