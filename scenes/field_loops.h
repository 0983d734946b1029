// The frame loops of the water, ripple and smear fields, shared by their
// scenes: a step over the interior cells, and the draw of the field it
// has just written, made band by band so that each band of rows is drawn
// while it is still in the cache. Written once as plain integer loops for
// the compiler's vectoriser; on x86-64 each is also built for AVX2, where
// the picture reads of the draws become gathers, and picked when the
// machine has it.
#pragma once

#include <cstdint>

#include "display/display.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SHOW_AVX2_LOOPS 1
// AVX2 with the tuning that lets the vectoriser use gathers.
#define SHOW_AVX2_LOOP __attribute__((target("avx2,tune=skylake")))
#else
#define SHOW_AVX2_LOOPS 0
#endif

namespace field_loops {

constexpr int cells = 64000;
constexpr int last_offset = 63999;  // the picture's last byte

// Off, the plain build runs even where the machine has AVX2: for the tests,
// which check both builds.
inline bool avx2_loops_allowed = true;

inline bool use_avx2_loops() {
#if SHOW_AVX2_LOOPS
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has && avx2_loops_allowed;
#else
    return false;
#endif
}

// Sums and differences wrap as 32-bit registers do; the arithmetic shift
// floors negative values (-7 >> 1 is -4).
[[gnu::always_inline]] inline std::uint32_t u(std::int32_t v) { return static_cast<std::uint32_t>(v); }
[[gnu::always_inline]] inline std::int32_t s32(std::uint32_t v) { return static_cast<std::int32_t>(v); }
[[gnu::always_inline]] inline std::uint32_t neighbour_sum(const std::int32_t* s, int i) {
    return u(s[i - 1]) + u(s[i + 1]) + u(s[i - 320]) + u(s[i + 320]);
}

// Offsets outside the picture are clamped to it: no draw reads beyond the
// picture whatever the field holds.
[[gnu::always_inline]] inline std::int32_t clamp_offset(std::int32_t v) {
    return v < 0 ? 0 : (v > last_offset ? last_offset : v);
}

// A displacement bounded first, so that its sum with the cell's own offset
// cannot overflow.
[[gnu::always_inline]] inline std::int32_t clamp_displacement(std::int32_t d) {
    return d < -cells ? -cells : (d > cells ? cells : d);
}

enum class draw_kind { none, mapped, displaced };

// How the draws read the picture: a byte at a time, or a four-byte word per
// byte, the form the vectoriser turns into gathers. A word read never goes
// beyond the picture's end: it is the word ending with the byte where at
// least three bytes of show_data precede the picture (every full-screen
// picture of the show), else the word at the byte, or for the picture's
// last three bytes the word that ends with the picture.
enum class read_kind { byte, word_ending, word_at };

// Screen cells first..past-1 from the picture, through the field.
template <draw_kind draw, read_kind read>
[[gnu::always_inline]] inline void draw_cells(const std::int32_t* __restrict field,
                                              const std::uint8_t* __restrict pixels, int first, int past) {
    using word = std::uint32_t __attribute__((aligned(1), may_alias));
    std::uint8_t* __restrict out = screen;
    for (int i = first; i < past; ++i) {
        const std::int32_t v = clamp_offset(draw == draw_kind::displaced ? i + clamp_displacement(field[i]) : field[i]);
        if constexpr (read == read_kind::word_ending) {
            // Only built for x86, little-endian: the word's last byte is its top byte.
            out[i] = static_cast<std::uint8_t>(*reinterpret_cast<const word*>(pixels + v - 3) >> 24);
        } else if constexpr (read == read_kind::word_at) {
            const std::int32_t at = v < last_offset - 3 ? v : last_offset - 3;
            out[i] = static_cast<std::uint8_t>(*reinterpret_cast<const word*>(pixels + at) >> (8 * (v - at)));
        } else {
            out[i] = pixels[v];
        }
    }
}

// One step: every interior cell (rows 1..198, columns 1..318) of the
// target becomes rule(source, its old value, its index), the index being
// the cell's identity value row_offset[y] + x. Then, unless draw is none,
// the whole target is drawn.
//
// A band of rows is stepped as one loop over its whole rows, border cells
// included, and its border cells are put back afterwards: one long loop
// without a ragged end on every row. No cell reads a target cell but its
// own, so the border's passing values change nothing.
template <draw_kind draw, read_kind read, typename Rule>
[[gnu::always_inline]] inline void step_and_draw(std::int32_t* __restrict target, const std::int32_t* __restrict source,
                                                 const std::uint8_t* pixels, Rule rule) {
    constexpr int band = 8;
    if constexpr (draw != draw_kind::none) draw_cells<draw, read>(target, pixels, 0, row_offset[1]);
    for (int y = 1; y < 199; y += band) {
        const int end = y + band < 199 ? y + band : 199;
        std::int32_t left[band], right[band];
        for (int r = y; r < end; ++r) {
            left[r - y] = target[row_offset[r]];
            right[r - y] = target[row_offset[r] + 319];
        }
        for (int i = row_offset[y]; i < row_offset[end]; ++i) target[i] = rule(source, target[i], i);
        for (int r = y; r < end; ++r) {
            target[row_offset[r]] = left[r - y];
            target[row_offset[r] + 319] = right[r - y];
        }
        if constexpr (draw != draw_kind::none) draw_cells<draw, read>(target, pixels, row_offset[y], row_offset[end]);
    }
    if constexpr (draw != draw_kind::none) draw_cells<draw, read>(target, pixels, row_offset[199], cells);
}

}  // namespace field_loops
