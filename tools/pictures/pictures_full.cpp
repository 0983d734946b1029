#include "tools/pictures/pictures_full.h"

#include <algorithm>

namespace pictures {

namespace {

// A repeatable value 0..255 for a cell and a seed.
int hash_noise(int x, int y, std::uint32_t seed) {
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h ^ (h >> 16)) & 255);
}

// 4x4 ordered dither thresholds, 0..15.
constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

int abs_int(int v) { return v < 0 ? -v : v; }

// A ridge line by midpoint displacement: 320 heights between lo and hi.
std::vector<int> ridge(std::uint32_t seed, int start, int end, int roughness, int lo, int hi) {
    constexpr int n = 512;
    std::vector<int> h(n + 1);
    generator g(seed);
    h[0] = start * 64;
    h[n] = end * 64;
    for (int step = n / 2, amp = roughness * 64; step >= 1; step /= 2, amp = amp * 11 / 20) {
        for (int i = step; i < n; i += 2 * step)
            h[static_cast<std::size_t>(i)] =
                (h[static_cast<std::size_t>(i - step)] + h[static_cast<std::size_t>(i + step)]) / 2 + g.spread(amp);
    }
    std::vector<int> out(full_width);
    for (int x = 0; x < full_width; ++x)
        out[static_cast<std::size_t>(x)] = clamp_int(h[static_cast<std::size_t>(x * n / full_width)] / 64, lo, hi);
    return out;
}

// ---------------------------------------------------------------------------
// The water picture.

namespace lake {

constexpr int horizon = 112;
constexpr int sun_x = 228, sun_y = 76, sun_radius = 13;

// Palette ranges.
constexpr int sky = 0;           // 64 entries, dark top to bright horizon
constexpr int sun = 64;          // 16, edge to centre
constexpr int far_hills = 80;    // 32, shadow to lit
constexpr int near_hills = 112;  // 32, shadow to lit
constexpr int water_sky = 144;   // 64, the sky's reflection
constexpr int water_far = 208;   // 16, far hills' reflection
constexpr int water_near = 224;  // 16, near hills' reflection
constexpr int glitter = 240;     // 16, the sun's path on the water

stored_palette make_palette() {
    stored_palette p{};
    blend_entries(p, sky, sky + 20, {12, 14, 46}, {58, 40, 112});
    blend_entries(p, sky + 20, sky + 42, {58, 40, 112}, {214, 104, 112});
    blend_entries(p, sky + 42, sky + 63, {214, 104, 112}, {255, 206, 128});
    blend_entries(p, sun, sun + 15, {255, 214, 140}, {255, 255, 236});
    blend_entries(p, far_hills, far_hills + 31, {44, 30, 74}, {168, 112, 150});
    blend_entries(p, near_hills, near_hills + 31, {6, 8, 20}, {58, 46, 72});
    for (int i = 0; i < 64; ++i) {
        const int r = p[static_cast<std::size_t>(3 * (sky + i))], g = p[static_cast<std::size_t>(3 * (sky + i) + 1)],
                  b = p[static_cast<std::size_t>(3 * (sky + i) + 2)];
        set_entry(p, water_sky + i, {r * 62 / 100, g * 70 / 100 + 6, b * 80 / 100 + 22});
    }
    blend_entries(p, water_far, water_far + 15, {26, 20, 52}, {104, 72, 108});
    blend_entries(p, water_near, water_near + 15, {4, 6, 18}, {34, 30, 52});
    blend_entries(p, glitter, glitter + 15, {232, 150, 96}, {255, 248, 224});
    return p;
}

// Long thin clouds: smooth noise across, a few bands down, 0..255.
int cloud_cover(int x, int y) {
    constexpr int cell = 40;
    const int band = y / 7, within = y % 7;
    if (band % 3 == 2 || y > horizon - 30) return 0;
    const int shifted = x + band * 23;
    const int i = shifted / cell, f = shifted % cell;
    const int a = hash_noise(i, band, 13), b = hash_noise(i + 1, band, 13);
    // A finer wave along the cloud breaks it into wisps.
    constexpr int fine_cell = 9;
    const int j = shifted / fine_cell, g = shifted % fine_cell;
    const int c = hash_noise(j, band, 29), d = hash_noise(j + 1, band, 29);
    const int along = (a + (b - a) * f / cell) * 2 / 3 + (c + (d - c) * g / fine_cell) / 3;  // 0..255
    const int profile = 3 - abs_int(within - 3);                                             // 0..3, thickest mid-band
    return clamp_int((along - 110) * 3, 0, 255) * profile / 3;
}

// Everything above the waterline, as palette entries.
canvas land_and_sky() {
    canvas out(full_width, horizon);
    const std::vector<int> far = ridge(0x4a11u, 100, 94, 16, 60, horizon - 3);
    std::vector<int> near_left = ridge(0x7e3u, 84, 96, 8, 76, horizon);
    std::vector<int> near_right = ridge(0x9bau, 104, 90, 8, 80, horizon);
    // The left hill falls away to the right, the right one to the left,
    // leaving open water in between.
    for (int x = 0; x < full_width; ++x) {
        near_left[static_cast<std::size_t>(x)] += x * x / 700;
        near_right[static_cast<std::size_t>(x)] += (full_width - 1 - x) * (full_width - 1 - x) / 1100;
    }

    // Trees along the near ridges: narrow triangles.
    std::vector<int> near(full_width);
    for (int x = 0; x < full_width; ++x)
        near[static_cast<std::size_t>(x)] =
            std::min(near_left[static_cast<std::size_t>(x)], near_right[static_cast<std::size_t>(x)]);
    generator trees(0x7ee5u);
    for (int x = 2; x < full_width - 2; x += 3 + trees.below(5)) {
        const int top = near[static_cast<std::size_t>(x)];
        if (top >= horizon - 2) continue;
        const int height = 3 + trees.below(6);
        for (int dx = -3; dx <= 3; ++dx) {
            const int xx = x + dx;
            if (xx < 0 || xx >= full_width) continue;
            const int tip = top - height + abs_int(dx) * height / 3;
            if (tip < near[static_cast<std::size_t>(xx)]) near[static_cast<std::size_t>(xx)] = tip;
        }
    }

    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < full_width; ++x) {
            const int dx = x - sun_x, dy = (y - sun_y) * 12 / 10;
            const int sun_distance = static_cast<int>(isqrt(static_cast<std::uint64_t>(dx * dx + dy * dy)));
            int v;
            if (y >= near[static_cast<std::size_t>(x)]) {
                const int slope = near[static_cast<std::size_t>(std::min(x + 1, full_width - 1))] -
                                  near[static_cast<std::size_t>(std::max(x - 1, 0))];
                v = near_hills + 8 + clamp_int(slope * 3, -6, 10) + hash_noise(x, y, 3) % 5 -
                    (y - near[static_cast<std::size_t>(x)]) / 6;
                v = clamp_int(v, near_hills, near_hills + 31);
            } else if (y >= far[static_cast<std::size_t>(x)]) {
                const int top = far[static_cast<std::size_t>(x)];
                const int slope = far[static_cast<std::size_t>(std::min(x + 4, full_width - 1))] -
                                  far[static_cast<std::size_t>(std::max(x - 4, 0))];
                const int haze = (y - top) * 14 / (horizon - top + 1);
                v = far_hills + 8 + clamp_int(slope * 2, -8, 12) + haze + hash_noise(x, y, 5) % 3;
                v = clamp_int(v, far_hills, far_hills + 31);
            } else if (sun_distance <= sun_radius) {
                v = sun + 15 - sun_distance * 15 / (sun_radius + 1);
            } else {
                // Sky gradient with a glow round the sun and thin dark clouds.
                int v16 = y * 63 * 16 / (horizon - 1);
                v16 += clamp_int(30 - sun_distance / 3, 0, 30) * 16;
                v16 -= cloud_cover(x, y) * 16 / 18;
                v = clamp_int((v16 + bayer[y & 3][x & 3]) / 16, sky, sky + 63);
                // The first stars in the dark top of the sky.
                if (y < 40 && hash_noise(x, y, 31) < 3 && hash_noise(x, y, 37) < 200 - y * 4)
                    v = sun + hash_noise(x, y, 41) % 12;
            }
            out.at(x, y) = static_cast<std::uint8_t>(v);
        }
    return out;
}

int to_water(int land) {
    if (land >= near_hills) return water_near + (land - near_hills) / 2;
    if (land >= far_hills) return water_far + (land - far_hills) / 2;
    if (land >= sun) return glitter + (land - sun);
    return water_sky + land;
}

}  // namespace lake

// ---------------------------------------------------------------------------
// The still picture: a Mandelbrot set detail.

namespace fractal {

constexpr int max_iterations = 900;
constexpr int q = 28;  // fixed-point fraction bits

// Escape count of c, 0 when it does not escape.
int escape(std::int64_t cr, std::int64_t ci) {
    std::int64_t zr = 0, zi = 0;
    constexpr std::int64_t four = std::int64_t{4} << q;
    for (int n = 1; n <= max_iterations; ++n) {
        const std::int64_t rr = (zr * zr) >> q, ii = (zi * zi) >> q;
        if (rr + ii > four) return n;
        zi = ((zr * zi) >> (q - 1)) + ci;
        zr = rr - ii + cr;
    }
    return 0;
}

stored_palette make_palette() {
    stored_palette p{};
    set_entry(p, 0, {0, 0, 0});
    // One cycle of deep blue, sky blue, white, orange, dark, back to blue.
    blend_entries(p, 1, 40, {0, 8, 96}, {32, 108, 204});
    blend_entries(p, 40, 105, {32, 108, 204}, {236, 252, 255});
    blend_entries(p, 105, 164, {236, 252, 255}, {255, 168, 0});
    blend_entries(p, 164, 220, {255, 168, 0}, {20, 4, 16});
    blend_entries(p, 220, 255, {20, 4, 16}, {0, 8, 96});
    return p;
}

}  // namespace fractal

// ---------------------------------------------------------------------------
// The smear picture.

namespace hall {

constexpr int horizon = 100;
constexpr int sky = 0;           // 32 entries
constexpr int letters = 32;      // 32 entries, dark bronze to white gold
constexpr int glow = 64;         // 16 entries, magenta glow, faint to strong
constexpr int floor_first = 80;  // 16 fog levels x 11 mixes
constexpr int mixes = 11, fog_levels = 16;

constexpr colour horizon_colour{236, 120, 150};

stored_palette make_palette() {
    stored_palette p{};
    blend_entries(p, sky, sky + 18, {10, 4, 30}, {96, 30, 104});
    blend_entries(p, sky + 18, sky + 31, {96, 30, 104}, horizon_colour);
    blend_entries(p, letters, letters + 14, {70, 36, 10}, {214, 150, 40});
    blend_entries(p, letters + 14, letters + 26, {214, 150, 40}, {255, 232, 140});
    blend_entries(p, letters + 26, letters + 31, {255, 232, 140}, {255, 255, 255});
    blend_entries(p, glow, glow + 15, {40, 8, 50}, {220, 40, 200});
    const colour tile_a{0, 170, 180}, tile_b{18, 12, 52};
    for (int f = 0; f < fog_levels; ++f)
        for (int m = 0; m < mixes; ++m) {
            const colour near{tile_b.r + (tile_a.r - tile_b.r) * m / (mixes - 1),
                              tile_b.g + (tile_a.g - tile_b.g) * m / (mixes - 1),
                              tile_b.b + (tile_a.b - tile_b.b) * m / (mixes - 1)};
            const int k = f * (f + 15) * 256 / ((fog_levels - 1) * (fog_levels + 14));  // fog thickens with distance
            set_entry(p, floor_first + f * mixes + m,
                      {near.r + (horizon_colour.r - near.r) * k / 256, near.g + (horizon_colour.g - near.g) * k / 256,
                       near.b + (horizon_colour.b - near.b) * k / 256});
        }
    return p;
}

}  // namespace hall

}  // namespace

full_picture water_picture() {
    using namespace lake;
    full_picture out{canvas(full_width, full_height), make_palette()};
    const canvas land = land_and_sky();
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < full_width; ++x) out.pixels.at(x, y) = land.at(x, y);
    for (int y = horizon; y < full_height; ++y) {
        const int k = y - horizon;  // rows below the waterline
        // Waves: each row shifts its reflection sideways, more so nearer.
        const std::int64_t row_wave = fix_sin(k * k * 90 + k * 2300);
        for (int x = 0; x < full_width; ++x) {
            const std::int64_t wobble = fix_sin(x * 900 + k * 5200 + static_cast<int>(row_wave / 8));
            const int dx = static_cast<int>((row_wave * (1 + k / 9) + wobble * (k / 14)) >> fix_bits);
            const int dy = static_cast<int>((wobble * (1 + k / 20)) >> fix_bits);
            const int sx = clamp_int(x + dx, 0, full_width - 1);
            const int sy = clamp_int(2 * horizon - 1 - y + dy, 0, horizon - 1);
            int v = to_water(land.at(sx, sy));
            if (v >= water_sky && v < water_sky + 64) v = std::max(water_sky, v - k / 6);
            // The sun's glittering path.
            const int path = abs_int(x - sun_x - dx);
            if (land.at(sx, sy) < far_hills && path < 6 + k / 2 &&
                hash_noise(x, y, 17) < 150 - path * 100 / (6 + k / 2) && (row_wave > 0 || k < 6))
                v = glitter + 4 + hash_noise(x, y, 19) % 12;
            // Crests catch light at the far end of each wave.
            if (row_wave > 30000 && hash_noise(x / 3, y, 23) < 110 && v >= water_sky && v < water_sky + 56) v += 8;
            out.pixels.at(x, y) = static_cast<std::uint8_t>(v);
        }
    }
    return out;
}

full_picture still_picture() {
    using namespace fractal;
    full_picture out{canvas(full_width, full_height), make_palette()};
    // Centre and width of the view, in 28-bit fixed point; a pixel is 1.2
    // times as tall as wide on screen.
    const std::int64_t centre_r = -(std::int64_t{1} << q) * 74327 / 100000;
    const std::int64_t centre_i = (std::int64_t{1} << q) * 13121 / 100000;
    const std::int64_t step = (std::int64_t{1} << q) * 26 / 10000 / full_width;  // view 0.0026 wide
    for (int y = 0; y < full_height; ++y)
        for (int x = 0; x < full_width; ++x) {
            int inside = 0, sum = 0;
            for (int sub = 0; sub < 4; ++sub) {
                const std::int64_t cr = centre_r + (2 * x + (sub & 1) - full_width) * step / 2;
                const std::int64_t ci = centre_i + (2 * y + (sub >> 1) - full_height) * step * 12 / 20;
                const int n = escape(cr, ci);
                if (n == 0)
                    ++inside;
                else
                    sum += n;
            }
            if (inside >= 3) {
                out.pixels.at(x, y) = 0;
                continue;
            }
            const int n = sum / (4 - inside);
            // A logarithm-like stretch so the bands stay readable near the set.
            const int stretched = static_cast<int>(isqrt(static_cast<std::uint64_t>(n) * 900));
            out.pixels.at(x, y) = static_cast<std::uint8_t>(1 + (stretched * 2) % 255);
        }
    return out;
}

full_picture smear_picture() {
    using namespace hall;
    full_picture out{canvas(full_width, full_height), make_palette()};

    // Lettering with a glow over the sky.
    const int_map coverage =
        render_lettering(full_width, horizon, {{"KOBALT", 70, 64, 14}, {"BLUE SHIFT 1996", 16, 90, 14}});
    int_map mask(full_width, horizon);
    for (std::size_t i = 0; i < mask.cells.size(); ++i) mask.cells[i] = coverage.cells[i] >= 128 ? 1 : 0;
    const int_map outside = distance_outside(mask);
    generator stars(0x57a125u);
    canvas sky_layer(full_width, horizon);
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < full_width; ++x)
            sky_layer.at(x, y) =
                static_cast<std::uint8_t>(clamp_int((y * 31 * 16 / (horizon - 1) + bayer[y & 3][x & 3]) / 16, 0, 31));
    for (int i = 0; i < 90; ++i) {
        const int x = stars.below(full_width), y = stars.below(horizon * 2 / 3);
        sky_layer.at(x, y) = static_cast<std::uint8_t>(letters + 20 + stars.below(12));
    }
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < full_width; ++x) {
            const int cover = coverage.at(x, y);
            int v = sky_layer.at(x, y);
            if (cover >= 128) {
                // Metal bands: bright at the top of each letter, a dark
                // horizon line across the middle, warm below.
                const int band = y < 42 ? 26 - (y - 30) : (y < 46 ? 4 : 10 + (y - 46) / 2);
                v = letters + clamp_int(band, 0, 31);
            } else if (cover > 0) {
                v = letters + 6 + cover * 10 / 128;
            } else if (outside.at(x, y) < 24) {
                v = glow + 15 - outside.at(x, y) * 15 / 24;
            }
            out.pixels.at(x, y) = static_cast<std::uint8_t>(v);
        }

    // The floor: 4x4 samples per pixel decide how much of each tile colour
    // the pixel holds; distance picks the fog level.
    constexpr std::int64_t eye_height = 256 * 24;  // in floor units * 256
    for (int y = horizon; y < full_height; ++y)
        for (int x = 0; x < full_width; ++x) {
            int lit = 0;
            std::int64_t depth_sum = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const std::int64_t row = (y - horizon) * 4 + sy + 1;   // quarter pixels below the horizon
                    const std::int64_t depth = eye_height * 4 * 40 / row;  // distance along the floor
                    const std::int64_t across = ((x - full_width / 2) * 4 + sx - 2) * depth / 160;
                    const std::int64_t u = (across + (std::int64_t{1} << 30)) >> 10, v = depth >> 10;
                    if (((u ^ v) & 1) != 0) ++lit;
                    depth_sum += depth;
                }
            const std::int64_t depth = depth_sum / 16;
            const int fog = clamp_int(static_cast<int>(depth / (256 * 4)), 0, fog_levels - 1);
            const int mix = lit * (mixes - 1) / 16;
            out.pixels.at(x, y) = static_cast<std::uint8_t>(floor_first + fog * mixes + mix);
        }
    return out;
}

}  // namespace pictures
