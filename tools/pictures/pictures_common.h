// Building blocks of the stand-in pictures: a byte canvas, integer math
// (every value that ends up in salvek.dat is computed without floating point,
// so the file is the same on every compiler and machine), a small generator,
// distance maps and lettering rendered with FreeType.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

// A picture of palette indices, row-major, stride = width.
struct canvas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    canvas() = default;
    canvas(int w, int h, std::uint8_t fill = 0)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
    std::uint8_t& at(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// A grid of ints the size of a canvas (heights, distances, coverage).
struct int_map {
    int width = 0, height = 0;
    std::vector<int> cells;

    int_map() = default;
    int_map(int w, int h, int fill = 0)
        : width(w), height(h), cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
    int& at(int x, int y) {
        return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    int at(int x, int y) const {
        return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    // Reads outside the grid give the nearest edge cell.
    int clamped(int x, int y) const;
};

// 256 entries of red, green, blue as stored in the data file (8-bit each).
using stored_palette = std::array<std::uint8_t, 768>;

struct colour {
    int r, g, b;  // 0..255
};
void set_entry(stored_palette& palette, int entry, colour c);
// Fills entries first..last with a straight blend from `from` to `to`.
void blend_entries(stored_palette& palette, int first, int last, colour from, colour to);

constexpr int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Fixed point with 16 fraction bits.
constexpr int fix_bits = 16;
constexpr std::int64_t fix_one = std::int64_t{1} << fix_bits;
constexpr std::int64_t fix_mul(std::int64_t a, std::int64_t b) { return (a * b) >> fix_bits; }
constexpr std::int64_t fix_div(std::int64_t a, std::int64_t b) { return (a * fix_one) / b; }

// Integer square root: the largest r with r * r <= v.
std::uint64_t isqrt(std::uint64_t v);

// Sine and cosine of an angle in 65536ths of a turn, as 16-bit fixed point
// (-65536..65536).
std::int64_t fix_sin(std::int64_t angle);
std::int64_t fix_cos(std::int64_t angle);

struct vec3 {
    std::int64_t x, y, z;  // 16-bit fixed point
};
constexpr vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr vec3 scale(vec3 a, std::int64_t s) { return {fix_mul(a.x, s), fix_mul(a.y, s), fix_mul(a.z, s)}; }
constexpr std::int64_t dot(vec3 a, vec3 b) { return fix_mul(a.x, b.x) + fix_mul(a.y, b.y) + fix_mul(a.z, b.z); }
constexpr vec3 cross(vec3 a, vec3 b) {
    return {fix_mul(a.y, b.z) - fix_mul(a.z, b.y), fix_mul(a.z, b.x) - fix_mul(a.x, b.z),
            fix_mul(a.x, b.y) - fix_mul(a.y, b.x)};
}
std::int64_t length(vec3 a);
vec3 normalise(vec3 a);
// x raised to 2^n, for x in 0..fix_one: a cheap specular lobe.
std::int64_t fix_pow2n(std::int64_t x, int n);

// The generator of the stand-in art (a 32-bit linear congruential generator).
struct generator {
    std::uint32_t state;
    explicit generator(std::uint32_t seed) : state(seed) {}
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;  // 24 bits
    }
    // 0..n-1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    // -n..n
    int spread(int n) { return below(2 * n + 1) - n; }
};

// Chamfer (3-4) distance to the nearest cell outside the mask (for cells
// inside) or inside it (for cells outside), in thirds of a pixel. Cells of
// `mask` count as inside when non-zero.
int_map distance_inside(const int_map& mask);
int_map distance_outside(const int_map& mask);

// Box blur of the given radius, clamped at the edges.
int_map blur(const int_map& map, int radius);

// One line of lettering: the text, the font size in pixels, and where its
// baseline lies. Lines are centred horizontally; a line that would not fit
// the width less `margin` on each side is set smaller until it does.
struct text_line {
    std::string text;
    int pixel_size;
    int baseline;
    int margin = 8;
};

// Anti-aliased coverage (0..255) of the lines, rendered with FreeType from
// the show's lettering font (DejaVu Sans Bold). Throws std::runtime_error
// naming the font file when it cannot be loaded.
int_map render_lettering(int width, int height, const std::vector<text_line>& lines);

// Where the lettering font is read from.
const char* lettering_font_path();

}  // namespace pictures
