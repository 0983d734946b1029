// Speed of the scenes' frame loops. Each case stands beside a plain copy of
// the same memory measured in the same run, so the ratios hold across
// machines:
//
//   zoom cases      beside CopyScreen    (one memcpy of 64000 bytes)
//   field passes    beside CopyFieldPass (two memcpy of 256000 bytes and
//                                         two of 64000, on the same buffers)
//
// The "Plain" cases are the loops written cell by cell as the show states
// them, for the before/after figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "display/display.h"
#include "scenes/smear_field.h"
#include "scenes/water_fields.h"
#include "scenes/zoom_trails.h"
#include "show/data_layout.h"
#include "show/show_data.h"
#include "tests/support/field_reference.h"

namespace {

// What the start-up prepares, and pictures of random bytes.
void prepare() {
    // Every benchmark calls prepare, but the flag lets it run only once per process. The row
    // table, the zoom maps and show_data are therefore shared by all cases.
    static bool done = false;
    if (done) return;
    done = true;
    init_row_offset();
    build_zoom_maps();
    // show_data is filled from mt19937 seeded with 1, keeping the low 8 bits of each draw. Every
    // run and every case therefore reads the same picture bytes.
    show_data = new std::uint8_t[show_data_size];
    std::mt19937 rng(1);
    for (int i = 0; i < show_data_size; ++i) show_data[i] = static_cast<std::uint8_t>(rng());
}

// Trails as a banner scene has them: about half the pixels lit.
void fill_trails(std::uint8_t* buffer, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // A lit pixel takes two draws: the low bit of the first decides lit or dark, about half each,
    // and the second gives the value, which can itself be 0. Each fixed seed gives the same buffer
    // in every run.
    for (int i = 0; i < 64000; ++i) buffer[i] = (rng() & 1) ? static_cast<std::uint8_t>(rng()) : 0;
}

// ---------------------------------------------------------------- zoom

// Pixel by pixel through the maps, the decay from a table.
void plain_zoom_decay(const std::uint8_t* source, std::uint8_t* destination) {
    // The table is zero-initialised, so entry 0 stays 0; each other entry v becomes v - 5 through
    // the 8-bit cast, so 200 becomes 195.
    static const auto decay = [] {
        struct table {
            std::uint8_t v[256];
        } t{};
        for (int v = 1; v < 256; ++v) t.v[v] = static_cast<std::uint8_t>(v - 5);
        return t;
    }();
    std::uint8_t* out = destination;
    // The buffers are column-major: column x occupies the 200 bytes from x*200. Output is
    // therefore written x-major, reading source column zoom_x_map[x] at the row zoom_y_map[y].
    for (int x = 0; x < 320; ++x) {
        const std::uint8_t* column = source + zoom_x_map[x] * 200;
        for (int y = 0; y < 200; ++y) *out++ = decay.v[column[zoom_y_map[y]]];
    }
}

// Transposes the column-major buffer (byte x*200+y) into the row-major screen (row_offset[y]+x).
// For x=1, y=2 it reads byte 202 and writes byte 641.
void plain_blit(const std::uint8_t* buffer) {
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) screen[row_offset[y] + x] = buffer[x * 200 + y];
}

void BM_CopyScreen(benchmark::State& state) {
    prepare();
    fill_trails(column_buffer_a, 1);
    for (auto _ : state) {
        // ClobberMemory keeps the compiler from treating the stores as dead and dropping the copy.
        std::memcpy(screen, column_buffer_a, 64000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyScreen);

void BM_ZoomDecay(benchmark::State& state) {
    prepare();
    fill_trails(column_buffer_b, 2);
    for (auto _ : state) {
        // Only the destination buffer is written, so every iteration decays the same input.
        zoom_decay(column_buffer_b, column_buffer_a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZoomDecay);

void BM_ZoomDecayPlain(benchmark::State& state) {
    prepare();
    fill_trails(column_buffer_b, 2);
    for (auto _ : state) {
        plain_zoom_decay(column_buffer_b, column_buffer_a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZoomDecayPlain);

void BM_BlitColumnBuffer(benchmark::State& state) {
    prepare();
    fill_trails(column_buffer_a, 3);
    for (auto _ : state) {
        blit_column_buffer(column_buffer_a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitColumnBuffer);

void BM_BlitColumnBufferPlain(benchmark::State& state) {
    prepare();
    fill_trails(column_buffer_a, 3);
    for (auto _ : state) {
        plain_blit(column_buffer_a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitColumnBufferPlain);

// zoom_frame_step without its two retrace waits and its poll.
void BM_ZoomFrameStep(benchmark::State& state) {
    prepare();
    fill_trails(column_buffer_a, 4);
    fill_trails(column_buffer_b, 5);
    // The buffers swap roles within one iteration: each is blitted and then decayed into from the
    // other. One iteration covers two frames, and the trails evolve from their own output as in
    // the scene.
    for (auto _ : state) {
        blit_column_buffer(column_buffer_a);
        zoom_decay(column_buffer_b, column_buffer_a);
        blit_column_buffer(column_buffer_b);
        zoom_decay(column_buffer_a, column_buffer_b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZoomFrameStep);

void BM_ZoomFrameStepPlain(benchmark::State& state) {
    prepare();
    fill_trails(column_buffer_a, 4);
    fill_trails(column_buffer_b, 5);
    for (auto _ : state) {
        plain_blit(column_buffer_a);
        plain_zoom_decay(column_buffer_b, column_buffer_a);
        plain_blit(column_buffer_b);
        plain_zoom_decay(column_buffer_a, column_buffer_b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ZoomFrameStepPlain);

// ---------------------------------------------------------------- fields

void BM_CopyFieldPass(benchmark::State& state) {
    prepare();
    set_identity_field(field_a);
    set_identity_field(field_b);
    // The same bytes a field pass moves: each field once in each direction and a picture twice.
    // Using sizeof keeps the baseline in step with the field's declared size.
    for (auto _ : state) {
        std::memcpy(field_a, field_b, sizeof field_a);
        std::memcpy(screen, show_data + water_picture, 64000);
        std::memcpy(field_b, field_a, sizeof field_b);
        std::memcpy(screen, show_data + smear_picture, 64000);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyFieldPass);

void plain_draw_mapped(const std::int32_t* field, std::int32_t picture) {
    for (int i = 0; i < field_size; ++i) {
        // The field value is clamped into 0..63999, so out-of-range values read the picture's
        // first or last byte. For example, -7 reads picture+0 and 70000 reads picture+63999.
        const std::int32_t v = field[i];
        screen[i] = show_data[picture + (v < 0 ? 0 : v > 63999 ? 63999 : v)];
    }
}

void plain_draw_displaced(const std::int32_t* field) {
    for (int i = 0; i < field_size; ++i) {
        // The index and the displacement are added in 64 bits so the sum cannot overflow before
        // the clamp. Index 100 with displacement -150 gives -50, which reads offset 0.
        const std::int64_t v = std::int64_t{i} + field[i];
        screen[i] = show_data[water_picture + (v < 0 ? 0 : v > 63999 ? 63999 : v)];
    }
}

// One pass of each scene, as its frame loop makes it (without the poll),
// on fields that the drops keep disturbed as in the scene.
template <bool plain>
void water_pass() {
    // For a value r from next_random, the column is r*315/32768+1 and the row r*195/32768+1; r =
    // 16384 gives column 158 and row 98. One square is added per pass, as the drops do in the
    // scene.
    const std::int32_t column = next_random() * 315 / 32768 + 1;
    const std::int32_t row = next_random() * 195 / 32768 + 1;
    add_square(row, column, 3, 63);
    // Each pass steps twice with the fields swapping roles, so the same field leads again next
    // pass. The plain variant uses the reference step plus the cell-by-cell draw, the other the
    // fused step-and-draw.
    if constexpr (plain) {
        reference::water_step(field_a, field_b);
        plain_draw_mapped(field_a, water_picture);
        reference::water_step(field_b, field_a);
        plain_draw_mapped(field_b, water_picture);
    } else {
        water_step_and_draw(field_a, field_b, water_picture);
        water_step_and_draw(field_b, field_a, water_picture);
    }
}

template <bool plain>
void ripple_pass() {
    if constexpr (plain) {
        reference::ripple_step(field_a, field_b);
        plain_draw_displaced(field_a);
        reference::ripple_step(field_b, field_a);
        plain_draw_displaced(field_b);
    } else {
        ripple_step_and_draw(field_a, field_b);
        ripple_step_and_draw(field_b, field_a);
    }
}

template <bool plain>
void smear_pass() {
    // The same drop rule with a wider square: r = 16384 gives column 152 and row 92.
    const std::int32_t column = next_random() * 302 / 32768 + 1;
    const std::int32_t row = next_random() * 182 / 32768 + 1;
    add_square(row, column, 16, 63);
    if constexpr (plain) {
        reference::smear_step(field_a, field_b);
        plain_draw_mapped(field_a, smear_picture);
        reference::smear_step(field_b, field_a);
        plain_draw_mapped(field_b, smear_picture);
    } else {
        smear_step_and_draw(field_a, field_b);
        smear_step_and_draw(field_b, field_a);
    }
}

template <void (*pass)()>
void BM_FieldPass(benchmark::State& state) {
    prepare();
    set_identity_field(field_a);
    set_identity_field(field_b);
    // 200 untimed passes leave a moving surface, so the timed passes do not run on the field
    // set_identity_field leaves.
    for (int i = 0; i < 200; ++i) pass();  // a surface in motion
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
}

template <bool plain>
void BM_RipplePass(benchmark::State& state) {
    prepare();
    // Ripple starts from cleared fields and a single square; the 200 warm-up passes spread it
    // before timing.
    clear_field(field_a);
    clear_field(field_b);
    set_square(100, 160, 2, 27);
    for (int i = 0; i < 200; ++i) ripple_pass<plain>();
    for (auto _ : state) {
        ripple_pass<plain>();
        benchmark::ClobberMemory();
    }
}

// The pieces of a pass, one at a time, on a disturbed surface.
template <int piece>
void BM_FieldPiece(benchmark::State& state) {
    prepare();
    set_identity_field(field_a);
    set_identity_field(field_b);
    // All five pieces run on a surface disturbed by 200 water passes. Each iteration then repeats
    // the same call on the same pair of fields in the same order, with no swap.
    for (int i = 0; i < 200; ++i) water_pass<false>();
    for (auto _ : state) {
        if constexpr (piece == 0) water_step(field_a, field_b);
        if constexpr (piece == 1) ripple_step(field_a, field_b);
        if constexpr (piece == 2) smear_step(field_a, field_b);
        if constexpr (piece == 3) draw_mapped_picture(field_a, water_picture);
        if constexpr (piece == 4) draw_displaced_picture(field_b);
        benchmark::ClobberMemory();
    }
}
// Name gives each template instance a readable name in the report.
BENCHMARK(BM_FieldPiece<0>)->Name("BM_WaterStep");
BENCHMARK(BM_FieldPiece<1>)->Name("BM_RippleStep");
BENCHMARK(BM_FieldPiece<2>)->Name("BM_SmearStep");
BENCHMARK(BM_FieldPiece<3>)->Name("BM_DrawMapped");
BENCHMARK(BM_FieldPiece<4>)->Name("BM_DrawDisplaced");

BENCHMARK(BM_FieldPass<water_pass<false>>)->Name("BM_WaterPass");
BENCHMARK(BM_FieldPass<water_pass<true>>)->Name("BM_WaterPassPlain");
BENCHMARK(BM_RipplePass<false>)->Name("BM_RipplePass");
BENCHMARK(BM_RipplePass<true>)->Name("BM_RipplePassPlain");
BENCHMARK(BM_FieldPass<smear_pass<false>>)->Name("BM_SmearPass");
BENCHMARK(BM_FieldPass<smear_pass<true>>)->Name("BM_SmearPassPlain");

}  // namespace
