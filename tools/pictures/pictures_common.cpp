/*
 * Provides the shared helpers for the pictures: palette filling, integer and 16-bit fixed-point
 * math (square root, a series-based sine, vector length), distance maps and a box blur over
 * int_map, and lettering coverage rendered with FreeType. The distance functions seed a map from a
 * mask and share one two-pass chamfer routine. render_lettering opens the font afresh on each call
 * and runs draw_line twice per line: first with no target, to measure the ink and shrink the size
 * until it fits, then into one shared coverage map. The font path can be replaced at compile time
 * by defining SHOW_LETTERING_FONT.
 */
#include "tools/pictures/pictures_common.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

#ifndef SHOW_LETTERING_FONT
#define SHOW_LETTERING_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace pictures {

// The map must be at least 1x1. On a 4-wide map, x = -2 reads column 0 and x = 9 reads column 3.
int int_map::clamped(int x, int y) const { return at(clamp_int(x, 0, width - 1), clamp_int(y, 0, height - 1)); }

// entry must be 0..255. Each channel saturates to 0..255 before narrowing to a byte, so blend
// overshoot cannot wrap.
void set_entry(stored_palette& palette, int entry, colour c) {
    palette[static_cast<std::size_t>(3 * entry)] = static_cast<std::uint8_t>(clamp_int(c.r, 0, 255));
    palette[static_cast<std::size_t>(3 * entry + 1)] = static_cast<std::uint8_t>(clamp_int(c.g, 0, 255));
    palette[static_cast<std::size_t>(3 * entry + 2)] = static_cast<std::uint8_t>(clamp_int(c.b, 0, 255));
}

void blend_entries(stored_palette& palette, int first, int last, colour from, colour to) {
    // Integer interpolation that truncates toward zero, with both ends exact. For first=0, last=4
    // and red 0 to 10, entries get 0, 2, 5, 7, 10. A span of 0 writes `from` to avoid dividing by
    // zero, and last < first writes nothing.
    const int span = last - first;
    for (int e = first; e <= last; ++e) {
        const int k = e - first;
        if (span == 0) {
            set_entry(palette, e, from);
            continue;
        }
        set_entry(palette, e,
                  {from.r + (to.r - from.r) * k / span, from.g + (to.g - from.g) * k / span,
                   from.b + (to.b - from.b) * k / span});
    }
}

// Finds the root one bit at a time. bit starts at the highest power of four not above v. Tracing
// v=10: bit=4 gives v=6, r=4; bit=1 gives v=1, r=3; the result is 3.
std::uint64_t isqrt(std::uint64_t v) {
    std::uint64_t r = 0;
    std::uint64_t bit = std::uint64_t{1} << 62;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

namespace {

// sin(x) for x in 0..pi/2 given as a quarter-turn fraction q in 0..16384,
// by its Taylor series to the x^9 term, in 30-bit fixed point.
std::int64_t quarter_sine(std::int64_t q) {
    constexpr std::int64_t half_pi_q30 = 1686629713;  // pi/2 * 2^30
    // x is the angle in radians in Q30, so q=16384 gives about 1.5708 * 2^30.
    const std::int64_t x = q * half_pi_q30 / 16384;
    const std::int64_t x2 = (x * x) >> 30;
    // Horner form of x (1 - x^2/6 (1 - x^2/20 (1 - x^2/42 (1 - x^2/72)))).
    constexpr std::int64_t one = std::int64_t{1} << 30;
    std::int64_t t = one - x2 / 72;
    t = one - ((x2 * t) >> 30) / 42;
    t = one - ((x2 * t) >> 30) / 20;
    t = one - ((x2 * t) >> 30) / 6;
    // Drops 14 bits to go from Q30 to fix_bits, so a quarter turn yields about 65536.
    return ((x * t) >> 30) >> (30 - fix_bits);
}

}  // namespace

std::int64_t fix_sin(std::int64_t angle) {
    // Masking folds any angle, negatives included, into one turn; -16384 becomes 49152. Symmetry
    // then reduces each quadrant to the first.
    const std::int64_t a = angle & 65535;
    if (a < 16384) return quarter_sine(a);
    if (a < 32768) return quarter_sine(32768 - a);
    if (a < 49152) return -quarter_sine(a - 32768);
    return -quarter_sine(65536 - a);
}

std::int64_t fix_cos(std::int64_t angle) { return fix_sin(angle + 16384); }

std::int64_t length(vec3 a) {
    // Squares of Q16 values are Q32, so the root comes back in Q16. For (65536, 0, 0), sq = 2^32
    // and the length is 65536, or 1.0.
    const std::uint64_t sq = static_cast<std::uint64_t>(a.x * a.x + a.y * a.y + a.z * a.z);
    return static_cast<std::int64_t>(isqrt(sq));
}

vec3 normalise(vec3 a) {
    const std::int64_t len = length(a);
    // A zero vector stays zero instead of dividing by zero.
    if (len == 0) return {0, 0, 0};
    return {fix_div(a.x, len), fix_div(a.y, len), fix_div(a.z, len)};
}

std::int64_t fix_pow2n(std::int64_t x, int n) {
    // Squaring n times gives x^(2^n). For x=0.5 and n=3 the steps are 0.25, 0.0625, then
    // 256/65536.
    for (int i = 0; i < n; ++i) x = fix_mul(x, x);
    return x;
}

namespace {

// Two passes of the 3-4 chamfer over `dist`, where cells to measure start
// at a large value and the others at 0.
void chamfer(int_map& dist) {
    const int w = dist.width, h = dist.height;
    // Neighbours off the grid are skipped, so the border never counts as a zero cell.
    auto relax = [&](int x, int y, int nx, int ny, int step) {
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
        const int d = dist.at(nx, ny) + step;
        if (d < dist.at(x, y)) dist.at(x, y) = d;
    };
    // The forward pass pulls from left and above, already final in this sweep. The backward pass
    // pulls from right and below. Steps of 3 and 4 approximate 1 and the square root of 2 in
    // thirds of a pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            relax(x, y, x - 1, y, 3);
            relax(x, y, x, y - 1, 3);
            relax(x, y, x - 1, y - 1, 4);
            relax(x, y, x + 1, y - 1, 4);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            relax(x, y, x + 1, y, 3);
            relax(x, y, x, y + 1, 3);
            relax(x, y, x + 1, y + 1, 4);
            relax(x, y, x - 1, y + 1, 4);
        }
}

// Large beside any chamfer step, yet far_away + 4 cannot overflow int.
constexpr int far_away = 1 << 20;

}  // namespace

int_map distance_inside(const int_map& mask) {
    int_map dist(mask.width, mask.height);
    // Nonzero mask cells get measured to the nearest zero cell; zero cells are the sources.
    for (std::size_t i = 0; i < mask.cells.size(); ++i) dist.cells[i] = mask.cells[i] != 0 ? far_away : 0;
    chamfer(dist);
    return dist;
}

int_map distance_outside(const int_map& mask) {
    int_map dist(mask.width, mask.height);
    // Inverted seeding: cells outside the mask are measured to the nearest mask cell.
    for (std::size_t i = 0; i < mask.cells.size(); ++i) dist.cells[i] = mask.cells[i] != 0 ? 0 : far_away;
    chamfer(dist);
    return dist;
}

int_map blur(const int_map& map, int radius) {
    // Separable blur, rows into `across` and then columns. Each pass divides by n, so truncation
    // happens twice. Radius 1 over 0, 3, 6 gives 3; radius 0 copies the map.
    const int w = map.width, h = map.height, n = 2 * radius + 1;
    int_map across(w, h), out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += map.clamped(x + k, y);
            across.at(x, y) = sum / n;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += across.clamped(x, y + k);
            out.at(x, y) = sum / n;
        }
    return out;
}

const char* lettering_font_path() { return SHOW_LETTERING_FONT; }

namespace {

struct freetype_face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // If the face fails to load, the destructor will not run, so the library is freed here before
    // throwing.
    freetype_face() {
        if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("cannot start FreeType");
        if (FT_New_Face(library, lettering_font_path(), 0, &face) != 0) {
            FT_Done_FreeType(library);
            throw std::runtime_error(std::string(lettering_font_path()) +
                                     ": cannot load the lettering font (Debian package fonts-dejavu-core)");
        }
    }
    ~freetype_face() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Copies are deleted so each handle is released exactly once.
    freetype_face(const freetype_face&) = delete;
    freetype_face& operator=(const freetype_face&) = delete;
};

struct ink_box {
    // Starts inverted so the first inked pixel sets both edges; text with no ink leaves left >
    // right.
    int left = 1 << 30, right = -(1 << 30);
};

// Draws `text` with its baseline at `baseline` and its pen starting at
// `pen_x` (whole pixels) into `out` (maximum of coverages), and returns
// the horizontal extent of the ink.
ink_box draw_line(FT_Face face, const std::string& text, int pixel_size, int pen_x, int baseline, int_map* out) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0)
        throw std::runtime_error("cannot set the lettering size");
    ink_box box;
    // FreeType kerning and advances are in 64ths of a pixel; >> 6 turns the pen back into whole
    // pixels.
    std::int64_t pen = std::int64_t{pen_x} * 64;  // 26.6 fixed point
    FT_UInt previous = 0;
    // Each byte is looked up as its own character code.
    for (unsigned char ch : text) {
        const FT_UInt glyph_index = FT_Get_Char_Index(face, ch);
        // Kerning is skipped for the first glyph and after glyph index 0.
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, glyph_index, FT_KERNING_DEFAULT, &kern);
            pen += kern.x;
        }
        previous = glyph_index;
        if (FT_Load_Glyph(face, glyph_index, FT_LOAD_RENDER) != 0)
            throw std::runtime_error(std::string("cannot render the letter '") + static_cast<char>(ch) + "'");
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int left = static_cast<int>(pen >> 6) + slot->bitmap_left;
        // Rows grow downward, so the bitmap top sits bitmap_top pixels above the baseline.
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int v = bitmap.buffer[static_cast<int>(row) * bitmap.pitch + static_cast<int>(col)];
                if (v == 0) continue;
                const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                // Ink off the canvas still widens the box, so measuring with out == nullptr sees
                // the whole line.
                if (x < box.left) box.left = x;
                if (x > box.right) box.right = x;
                // Taking the maximum keeps overlapping glyphs within 0..255.
                if (out && x >= 0 && y >= 0 && x < out->width && y < out->height && v > out->at(x, y))
                    out->at(x, y) = v;
            }
        pen += slot->advance.x;
    }
    return box;
}

}  // namespace

int_map render_lettering(int width, int height, const std::vector<text_line>& lines) {
    freetype_face font;
    int_map coverage(width, height);
    for (const text_line& line : lines) {
        int size = line.pixel_size;
        // Shrinks one pixel at a time down to size 6. At width 320 with margin 14, the ink must
        // fit in 292 pixels.
        ink_box box = draw_line(font.face, line.text, size, 0, line.baseline, nullptr);
        while (size > 6 && box.right - box.left + 1 > width - 2 * line.margin) {
            size -= 1;
            box = draw_line(font.face, line.text, size, 0, line.baseline, nullptr);
        }
        const int ink_width = box.right - box.left + 1;
        // Since pen_x is whole pixels, the ink shifts by exactly pen_x. With width 320 and ink 200
        // wide starting at 3, pen_x is 57 and the ink begins at column 60.
        const int pen_x = (width - ink_width) / 2 - box.left;
        draw_line(font.face, line.text, size, pen_x, line.baseline, &coverage);
    }
    return coverage;
}

}  // namespace pictures
