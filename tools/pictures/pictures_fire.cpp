#include "tools/pictures/pictures_fire.h"

#include "tools/pictures/pictures_ramp.h"

#include <stdexcept>

namespace pictures {

namespace {

// atan(t) / (2 pi) in 65536ths of a turn for t = num / den in 0..1, from
// atan(t) ~ pi/4 t + 0.273 t (1 - t), good to about a quarter of a degree.
int small_angle(std::int64_t num, std::int64_t den) {
    const std::int64_t t = num * 65536 / den;  // 16-bit fixed point
    return static_cast<int>(t * 8192 / 65536 + t * (65536 - t) / 65536 * 2847 / 65536);
}

// Frames stay within 140..255 and on multiples of 5 (see the header).
std::uint8_t fire_index(int v) {
    if (v < fire_first_index) return 0;
    const int c = v > fire_last_index ? fire_last_index : v;
    return static_cast<std::uint8_t>(c - c % 5);
}

}  // namespace

int clockwise_angle(int dx, int dy) {
    // Turn to "x right, y up" and measure from the y axis clockwise.
    const std::int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax == 0 && ay == 0) return 0;
    // Angle from the upward axis within the quadrant.
    const int a = ax <= ay ? small_angle(ax, ay) : 16384 - small_angle(ay, ax);
    if (dx >= 0 && dy < 0) return a;           // upper right
    if (dx >= 0 && dy >= 0) return 32768 - a;  // lower right
    if (dx < 0 && dy >= 0) return 32768 + a;   // lower left
    return (65536 - a) & 65535;                // upper left
}

canvas animation_frame(int n) {
    if (n < 1 || n > 6) throw std::out_of_range("animation frame number");
    constexpr int w = band_width, h = band_height;
    const std::string digit(1, static_cast<char>('0' + 7 - n));
    const int_map coverage = render_lettering(w, h, {{digit, 84, 86, 0}});
    int_map glyph(w, h);
    for (std::size_t i = 0; i < glyph.cells.size(); ++i) glyph.cells[i] = coverage.cells[i] >= 128 ? 1 : 0;
    const int_map inside = distance_inside(glyph);

    // The ring around the digit: an ellipse that shows round on screen.
    // Its lit arc starts at the top and runs clockwise over (7 - n) sixths.
    const int lit_end = (7 - n) * 65536 / 6;
    int_map ring(w, h);  // 0: none, 1: unlit, 2: lit
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - w / 2, dy = (y - h / 2) * 12 / 10;
            const int d2 = dx * dx + dy * dy;
            if (d2 < 52 * 52 || d2 > 58 * 58) continue;
            const int a = clockwise_angle(dx, y - h / 2);
            // Small gaps between the sixths.
            if ((a * 6) % 65536 < 1200) continue;
            ring.at(x, y) = (n == 1 || a < lit_end) ? 2 : 1;
        }

    // Flames: tongues rise from every upper edge of the digit. For each
    // pixel, how far the digit lies below it in its column; each column
    // (wobbled sideways a little with height) has its own flame length.
    int_map below(w, h, 1000);
    for (int x = 0; x < w; ++x)
        for (int y = h - 1, gap = 1000; y >= 0; --y) {
            gap = glyph.at(x, y) ? 0 : (gap >= 1000 ? 1000 : gap + 1);
            below.at(x, y) = gap;
        }
    generator tongues(0xf1a3e000u + static_cast<std::uint32_t>(n));
    std::vector<int> knots(w / 6 + 2), fine(w / 3 + 2);
    for (int& k : knots) k = tongues.below(256);
    for (int& k : fine) k = tongues.below(256);
    auto flame_length = [&](int x) {
        const int a = knots[static_cast<std::size_t>(x / 6)], b = knots[static_cast<std::size_t>(x / 6 + 1)];
        const int c = fine[static_cast<std::size_t>(x / 3)], d = fine[static_cast<std::size_t>(x / 3 + 1)];
        const int coarse = a + (b - a) * (x % 6) / 6, detail = c + (d - c) * (x % 3) / 3;
        return 5 + (coarse * 3 + detail) * 34 / 1024;
    };
    int_map heat(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int wobble = static_cast<int>((fix_sin(y * 2600 + x * 90 + n * 9000) * 2) >> fix_bits);
            const int sx = clamp_int(x + wobble, 0, w - 1);
            const int gap = below.at(sx, y);
            const int length = flame_length(sx);
            if (gap > 0 && gap < length) heat.at(x, y) = 255 * (length - gap) / length;
        }
    const int_map outside = distance_outside(glyph);

    canvas out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (glyph.at(x, y)) {
                // Red rim, yellow body, white-hot core.
                const int d = inside.at(x, y);
                v = d <= 3 ? 165 : 200 + d * 5;
            } else if (outside.at(x, y) <= 4) {
                v = 145;  // a dark red edge keeps the digit apart from its flames
            } else if (ring.at(x, y) == 2) {
                v = 225 + (y * 30) / h;
            } else if (ring.at(x, y) == 1) {
                v = 150;
            } else {
                // Flames: only the hotter parts show, from dark red to yellow.
                const int t = heat.at(x, y);
                v = t < 30 ? 0 : 140 + (t - 30) * 100 / 225;
            }
            out.at(x, y) = fire_index(v);
        }
    return out;
}

}  // namespace pictures
