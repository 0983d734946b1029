#include "scenes/zoom_trails.h"

#include <array>
#include <cstring>

#include "display/display.h"
#include "display/scene_palettes.h"
#include "platform/platform.h"
#include "show/music_clock.h"
#include "show/show_data.h"

std::uint8_t column_buffer_a[64000];
std::uint8_t column_buffer_b[64000];
std::int32_t zoom_x_map[320];
std::int32_t zoom_y_map[200];

namespace {
constexpr double zoom_factor = 0.9;
constexpr double zoom_centre_x = 160.0;
constexpr double zoom_centre_y = 100.0;
constexpr int column_height = 200;
constexpr int band_top = 50;
constexpr int band_rows = 100;

using bytes16 = std::uint8_t __attribute__((vector_size(16)));

// The zoom's rows as runs: zoom_y_map rises by 1 from one row to the next
// except at a few repeats, so a destination column is a handful of
// stretches, each a straight copy of a stretch of its source column. The
// runs are worked out from the maps as they stand, and again whenever the
// maps have changed since, so any maps zoom correctly.
struct zoom_run {
    std::uint8_t first;   // destination row
    std::uint8_t source;  // source row of that first row
    std::uint8_t length;
};
struct zoom_runs {
    std::int32_t x_map[320], y_map[200];  // the maps the runs were made from
    zoom_run runs[200];
    int count = -1;
} zoom_plan;

void plan_zoom_runs() {
    std::memcpy(zoom_plan.x_map, zoom_x_map, sizeof zoom_plan.x_map);
    std::memcpy(zoom_plan.y_map, zoom_y_map, sizeof zoom_plan.y_map);
    zoom_plan.count = 0;
    for (int y = 0; y < column_height; ++y) {
        // Runs of more than 16 rows are cut in pieces of 16, one copy each.
        if (y > 0 && zoom_y_map[y] == zoom_y_map[y - 1] + 1 && zoom_plan.runs[zoom_plan.count - 1].length < 16) {
            ++zoom_plan.runs[zoom_plan.count - 1].length;
            continue;
        }
        zoom_plan.runs[zoom_plan.count++] = {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(zoom_y_map[y]), 1};
    }
}

bool zoom_runs_current() {
    return zoom_plan.count > 0 && std::memcmp(zoom_plan.x_map, zoom_x_map, sizeof zoom_plan.x_map) == 0 &&
           std::memcmp(zoom_plan.y_map, zoom_y_map, sizeof zoom_plan.y_map) == 0;
}
}  // namespace

void build_zoom_maps() {
    for (int x = 0; x < 320; ++x) zoom_x_map[x] = static_cast<std::int32_t>(zoom_centre_x + (x - 160) * zoom_factor);
    for (int y = 0; y < 200; ++y) zoom_y_map[y] = static_cast<std::int32_t>(zoom_centre_y + (y - 100) * zoom_factor);
    plan_zoom_runs();
}

void clear_column_buffer(std::uint8_t* buffer) { std::memset(buffer, 0, 64000); }

// Magnify about the centre and darken by 5; 1..4 wrap round to 252..255.
// Each destination column reads one source column; each run (of at most 16
// rows) is darkened and copied as 16 bytes, the overshoot covered by the
// run after it (or by the next column, or a scratch column's spare end for
// the last column). A
// destination column whose source column is the one before's is a copy of
// the column before.
void zoom_decay(const std::uint8_t* __restrict source, std::uint8_t* __restrict destination) {
    if (!zoom_runs_current()) plan_zoom_runs();
    constexpr int spare = 16;
    alignas(16) std::uint8_t scratch[column_height + spare] = {};
    alignas(16) std::uint8_t last_column[column_height + spare];
    int previous = -1;
    for (int x = 0; x < 320; ++x) {
        std::uint8_t* out = x < 319 ? destination + x * column_height : last_column;
        const int from = zoom_x_map[x];
        if (from == previous) {
            std::memcpy(out, out == last_column ? destination + 318 * column_height : out - column_height,
                        column_height);
        } else {
            previous = from;
            const std::uint8_t* column = source + from * column_height;
            if (from * column_height + column_height + 16 > 64000) {
                // The buffer's last column: copy it into the scratch column
                // first, so that no 16-byte read goes past the buffer.
                for (int y = 0; y < column_height; ++y) scratch[y] = column[y];
                column = scratch;
            }
            for (int r = 0; r < zoom_plan.count; ++r) {
                const zoom_run run = zoom_plan.runs[r];
                bytes16 v;
                std::memcpy(&v, column + run.source, 16);
                v = (v - 5) & (v != 0);
                std::memcpy(out + run.first, &v, 16);
            }
        }
        if (out == last_column) std::memcpy(destination + 319 * column_height, last_column, column_height);
    }
}

// The column buffer to the screen: a 200 x 320 transpose, in tiles of 8
// rows by 16 columns. A tile's 16 column pieces of 8 bytes are interleaved
// byte, pair, quad and half by half into its 8 screen rows of 16 bytes.
namespace {
using mask16 = bytes16;

inline bytes16 load_pair(const std::uint8_t* low, const std::uint8_t* high) {
    std::uint64_t lo, hi;
    std::memcpy(&lo, low, 8);
    std::memcpy(&hi, high, 8);
    using words2 = std::uint64_t __attribute__((vector_size(16)));
    return reinterpret_cast<bytes16>(words2{lo, hi});
}
// The shuffle that interleaves the low (or high) halves of a and b in
// units of n bytes, worked out once by the compiler: a mask built byte by
// byte at run time costs more than the whole tile where the compiler does
// not fold it (clang for WebAssembly).
template <int n, bool high>
constexpr std::array<std::uint8_t, 16> interleave_indices() {
    std::array<std::uint8_t, 16> m{};
    for (int i = 0; i < 16; ++i) {
        const int unit = i / (2 * n), within = i % n, from_b = (i / n) % 2;
        m[i] = static_cast<std::uint8_t>((high ? 8 : 0) + unit * n + within + (from_b ? 16 : 0));
    }
    return m;
}
template <int n, bool high>
inline bytes16 interleave(bytes16 a, bytes16 b) {
    static constexpr std::array<std::uint8_t, 16> indices = interleave_indices<n, high>();
    mask16 m;
    std::memcpy(&m, indices.data(), 16);
    return __builtin_shuffle(a, b, m);
}
}  // namespace

void blit_column_buffer(const std::uint8_t* __restrict buffer) {
    for (int y = 0; y < 200; y += 8) {
        for (int x = 0; x < 320; x += 16) {
            const std::uint8_t* in = buffer + x * column_height + y;
            bytes16 v[8];  // column x + k in the low half, x + 8 + k in the high half
            for (int k = 0; k < 8; ++k) v[k] = load_pair(in + k * column_height, in + (k + 8) * column_height);
            bytes16 p[8], q[8], r[8];
            for (int k = 0; k < 4; ++k) {
                p[2 * k] = interleave<1, false>(v[2 * k], v[2 * k + 1]);
                p[2 * k + 1] = interleave<1, true>(v[2 * k], v[2 * k + 1]);
            }
            // p[2k]: columns 2k, 2k+1 for rows 0..7; p[2k+1]: the same of the high half.
            for (int h = 0; h < 2; ++h)
                for (int k = 0; k < 2; ++k) {
                    q[4 * h + 2 * k] = interleave<2, false>(p[4 * k + h], p[4 * k + 2 + h]);
                    q[4 * h + 2 * k + 1] = interleave<2, true>(p[4 * k + h], p[4 * k + 2 + h]);
                }
            // q[4h + k']: four columns (of half h, group k' / 2), rows 4 (k' % 2) .. + 3.
            for (int h = 0; h < 2; ++h)
                for (int k = 0; k < 2; ++k) {
                    r[4 * h + 2 * k] = interleave<4, false>(q[4 * h + k], q[4 * h + 2 + k]);
                    r[4 * h + 2 * k + 1] = interleave<4, true>(q[4 * h + k], q[4 * h + 2 + k]);
                }
            // r[4h + j]: eight columns of half h, rows 2j and 2j + 1.
            for (int j = 0; j < 4; ++j) {
                using words2 = std::uint64_t __attribute__((vector_size(16)));
                const words2 lo = reinterpret_cast<words2>(r[j]), hi = reinterpret_cast<words2>(r[4 + j]);
                const words2 row0{lo[0], hi[0]}, row1{lo[1], hi[1]};
                std::memcpy(screen + row_offset[y + 2 * j] + x, &row0, 16);
                std::memcpy(screen + row_offset[y + 2 * j + 1] + x, &row1, 16);
            }
        }
    }
}

void stamp_banner(std::int32_t offset) {
    for (int y = band_top; y < band_top + band_rows; ++y) {
        const std::uint8_t* row = show_data + offset + row_offset[y - band_top];
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t p = row[x];
            if (p != 0) {
                column_buffer_b[x * column_height + y] = p;
                column_buffer_a[x * column_height + y] = p;
            }
        }
    }
}

void erase_banner(std::int32_t offset) {
    for (int y = band_top; y < band_top + band_rows; ++y) {
        const std::uint8_t* row = show_data + offset + row_offset[y - band_top];
        for (int x = 0; x < 320; ++x) {
            if (row[x] != 0) {
                column_buffer_b[x * column_height + y] = 0;
                column_buffer_a[x * column_height + y] = 0;
            }
        }
    }
}

void zoom_frame_step() {
    wait_retrace();
    blit_column_buffer(column_buffer_a);
    zoom_decay(column_buffer_b, column_buffer_a);
    wait_retrace();
    blit_column_buffer(column_buffer_b);
    zoom_decay(column_buffer_a, column_buffer_b);
    poll_music_clock();
}

void zoom_trail_banner(std::int32_t offset, std::int32_t n) {
    clear_column_buffer(column_buffer_b);
    clear_column_buffer(column_buffer_a);
    poll_music_clock();
    position_target target(music_position + n);
    do {
        stamp_banner(offset);
        zoom_frame_step();
    } while (!target.reached());
    do {
        erase_banner(offset);
        zoom_frame_step();
    } while (music_row != 32);
    clear_screen();
}

void zoom_trail_animation() {
    set_fire_palette();
    clear_column_buffer(column_buffer_b);
    clear_column_buffer(column_buffer_a);
    poll_music_clock();
    std::int32_t p = music_position;
    do poll_music_clock();
    while (music_position == p);
    p = music_position;
    std::int32_t offset = animation_frames;
    for (;;) {
        stamp_banner(offset);
        zoom_frame_step();
        if (music_position != p) {
            p = music_position;
            offset += band_picture_size;
            if (offset == animation_frames_end) break;
        }
    }
    clear_screen();
}

void reset_zoom_trails() {
    std::memset(column_buffer_a, 0, sizeof column_buffer_a);
    std::memset(column_buffer_b, 0, sizeof column_buffer_b);
    std::memset(zoom_x_map, 0, sizeof zoom_x_map);
    std::memset(zoom_y_map, 0, sizeof zoom_y_map);
}
