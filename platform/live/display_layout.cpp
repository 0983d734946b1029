/*
 * Places the 320x200 picture in an output: the largest centred 4:3 rectangle, whole-number
 * nearest-neighbour factors covering a target, and a starting window of 320s by 240s.
 */
#include "platform/live/display_layout.h"

#include <algorithm>

namespace platform::live {

layout_rect fit_4_3(int output_w, int output_h) {
    if (output_w <= 0 || output_h <= 0) return {};
    layout_rect r;
    // Width-limited unless the height is the tighter side.
    if (static_cast<long long>(output_w) * 3 <= static_cast<long long>(output_h) * 4) {
        r.w = output_w;
        // Rounded to nearest: an 800-wide output gives (2400 + 2) / 4 = 600 rows.
        r.h = static_cast<int>((static_cast<long long>(output_w) * 3 + 2) / 4);
    } else {
        r.h = output_h;
        r.w = static_cast<int>((static_cast<long long>(output_h) * 4 + 1) / 3);
    }
    r.w = std::min(std::max(r.w, 1), output_w);
    r.h = std::min(std::max(r.h, 1), output_h);
    r.x = (output_w - r.w) / 2;
    r.y = (output_h - r.h) / 2;
    return r;
}

sharp_factors sharp_scale(int target_w, int target_h) {
    sharp_factors f;
    // Ceiling division: a 1000-wide target gives (1000 + 319) / 320 = 4, so 1280 covers it.
    f.x = std::max(1, (target_w + 319) / 320);
    f.y = std::max(1, (target_h + 199) / 200);
    return f;
}

layout_rect initial_window(int scale, int desktop_w, int desktop_h) {
    if (scale <= 0) {
        // Grows while the next scale fits 90% of the width and 85% of the height; a 1920x1080
        // desktop stops at 3, a 960x720 window.
        scale = 2;
        while (320 * (scale + 1) <= desktop_w * 9 / 10 && 240 * (scale + 1) <= desktop_h * 85 / 100) ++scale;
    }
    return {0, 0, 320 * scale, 240 * scale};
}

}  // namespace platform::live
