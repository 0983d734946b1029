/*
 * Keeps the two shared fields and the show's random generator, and runs the water and ripple
 * scenes on them. A step writes each interior cell of one field from the other through a rule. The
 * draw then maps each screen cell to a picture byte, either at the offset the field holds or at
 * the cell's own offset plus the field. pass and draw_field take the AVX2 build when the machine
 * has it.
 */
#include "scenes/water_fields.h"

#include <cstring>

#include "display/display.h"
#include "display/scene_palettes.h"
#include "platform/platform.h"
#include "scenes/field_loops.h"
#include "show/music_clock.h"
#include "show/show_data.h"

std::int32_t field_a[field_size];
std::int32_t field_b[field_size];

namespace {
// Seed 1; reset_water_fields puts it back, so a rerun replays the same drops.
std::uint32_t random_state = 1;

// Sums and differences wrap as 32-bit registers do; the arithmetic shift
// floors negative values (-7 >> 1 is -4).
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Squares are clipped to the field; the scenes' squares always lie inside.
template <typename Op>
void for_square(int row, int column, int size, Op op) {
    for (int r = row; r < row + size; ++r) {
        if (r < 0 || r >= 200) continue;
        for (int c = column; c < column + size; ++c) {
            if (c < 0 || c >= 320) continue;
            op(row_offset[r] + c);
        }
    }
}
}  // namespace

void clear_field(std::int32_t* field) { std::memset(field, 0, sizeof(std::int32_t) * field_size); }

void set_identity_field(std::int32_t* field) {
    // Border cells are set too; steps put them back unchanged, so they keep drawing the picture's
    // own border bytes.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) field[row_offset[y] + x] = row_offset[y] + x;
}

void add_square(int row, int column, std::uint8_t size, std::int8_t amount) {
    for_square(row, column, size, [amount](int i) {
        // Both fields take the amount, because a step reads the source's neighbours and the
        // target's old value.
        field_a[i] = wrap_add(field_a[i], amount);
        field_b[i] = wrap_add(field_b[i], amount);
    });
}

void set_square(int row, int column, std::uint8_t size, std::int8_t value) {
    for_square(row, column, size, [value](int i) {
        field_a[i] = value;
        field_b[i] = value;
    });
}

namespace {
using field_loops::draw_kind;
using field_loops::read_kind;
using field_loops::s32;
using field_loops::u;

// Halve the neighbour sum, take the old value off, the absolute value,
// then toward rest by 1/64 of the distance, floored.
struct water_rule {
    [[gnu::always_inline]] std::int32_t operator()(const std::int32_t* source, std::int32_t old, int i) const {
        // At rest every neighbour and the old value equal i, e.g. 1000: t = (4000 >> 1) - 1000 =
        // 1000, a = 1000, and the cell stays 1000, so the identity field is a fixed point.
        const std::uint32_t t = u(s32(field_loops::neighbour_sum(source, i)) >> 1) - u(old);
        const std::uint32_t sign = u(s32(t) >> 31);  // all ones when t < 0
        const std::uint32_t a = (t ^ sign) - sign;   // |t|
        // The cell is pulled toward its identity offset i: a = 1100 at i = 1000 gives 1100 - (100
        // >> 6) = 1099, and a = 900 gives 900 - (-100 >> 6) = 902, the floor rounding the pull up.
        return s32(a - u(s32(a - u(i)) >> 6));
    }
};

// Quarter the neighbour sum and take the old value off.
struct ripple_rule {
    [[gnu::always_inline]] std::int32_t operator()(const std::int32_t* source, std::int32_t old, int i) const {
        // After the ripple's seed, cell (100, 159) of field_a sees one neighbour at 27: (27 >> 2)
        // - 0 = 6. A cleared field stays zero.
        return s32(u(s32(field_loops::neighbour_sum(source, i)) >> 2) - u(old));
    }
};

template <draw_kind draw, typename Rule>
void pass_plain(std::int32_t* target, const std::int32_t* source, const std::uint8_t* pixels) {
    field_loops::step_and_draw<draw, read_kind::byte>(target, source, pixels, Rule{});
}
template <draw_kind draw>
void draw_plain(const std::int32_t* field, const std::uint8_t* pixels) {
    field_loops::draw_cells<draw, read_kind::byte>(field, pixels, 0, field_size);
}
#if SHOW_AVX2_LOOPS
template <draw_kind draw, read_kind read, typename Rule>
SHOW_AVX2_LOOP void pass_avx2(std::int32_t* target, const std::int32_t* source, const std::uint8_t* pixels) {
    field_loops::step_and_draw<draw, read>(target, source, pixels, Rule{});
}
template <draw_kind draw, read_kind read>
SHOW_AVX2_LOOP void draw_avx2(const std::int32_t* field, const std::uint8_t* pixels) {
    field_loops::draw_cells<draw, read>(field, pixels, 0, field_size);
}
#endif

// The picture at `picture` in show_data.
template <draw_kind draw, typename Rule>
void pass(std::int32_t* target, const std::int32_t* source, std::int32_t picture) {
    const std::uint8_t* pixels = show_data + picture;
#if SHOW_AVX2_LOOPS
    if (field_loops::use_avx2_loops()) {
        // A step without a draw never reads the picture, so its read kind does not matter. A drawn
        // picture fewer than three bytes into show_data takes word_at, because word_ending reads
        // the three bytes before each byte.
        if (draw == draw_kind::none || picture >= 3)
            return pass_avx2<draw, read_kind::word_ending, Rule>(target, source, pixels);
        return pass_avx2<draw, read_kind::word_at, Rule>(target, source, pixels);
    }
#endif
    pass_plain<draw, Rule>(target, source, pixels);
}
template <draw_kind draw>
void draw_field(const std::int32_t* field, std::int32_t picture) {
    const std::uint8_t* pixels = show_data + picture;
#if SHOW_AVX2_LOOPS
    if (field_loops::use_avx2_loops()) {
        if (picture >= 3) return draw_avx2<draw, read_kind::word_ending>(field, pixels);
        return draw_avx2<draw, read_kind::word_at>(field, pixels);
    }
#endif
    draw_plain<draw>(field, pixels);
}
}  // namespace

void water_step(std::int32_t* target, const std::int32_t* source) {
    pass<draw_kind::none, water_rule>(target, source, 0);
}

void ripple_step(std::int32_t* target, const std::int32_t* source) {
    pass<draw_kind::none, ripple_rule>(target, source, 0);
}

void draw_mapped_picture(const std::int32_t* field, std::int32_t picture) {
    draw_field<draw_kind::mapped>(field, picture);
}

void draw_displaced_picture(const std::int32_t* field) { draw_field<draw_kind::displaced>(field, water_picture); }

void water_step_and_draw(std::int32_t* target, const std::int32_t* source, std::int32_t picture) {
    pass<draw_kind::mapped, water_rule>(target, source, picture);
}

void ripple_step_and_draw(std::int32_t* target, const std::int32_t* source) {
    pass<draw_kind::displaced, ripple_rule>(target, source, water_picture);
}

std::int32_t next_random() {
    // Linear congruential step in wrapping 32-bit arithmetic; bits 16..30 give 0..32767.
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<std::int32_t>((random_state >> 16) & 32767);
}

void water_scene() {
    clear_screen();
    set_black_palette();
    draw_full_picture(water_picture);
    fade_in_water_palette();
    wait_for_row(1);
    position_target target(music_position + 3);
    // Drops until the target position...
    do {
        // Column is 1..315 and row is 1..195, so a 3x3 drop ends by column 317 and row 197, inside
        // the interior.
        const std::int32_t column = next_random() * 315 / 32768 + 1;
        const std::int32_t row = next_random() * 195 / 32768 + 1;
        add_square(row, column, 3, 63);
        water_step_and_draw(field_a, field_b, water_picture);
        full_screen_drawn();
        water_step_and_draw(field_b, field_a, water_picture);
        full_screen_drawn();
        poll_music_clock();
    } while (!target.reached());
    // ...then the surface calms until row 32.
    do {
        water_step_and_draw(field_a, field_b, water_picture);
        full_screen_drawn();
        water_step_and_draw(field_b, field_a, water_picture);
        full_screen_drawn();
        poll_music_clock();
    } while (music_row != 32);
}

void ripple_scene() {
    // Zero displacement draws the water picture as stored.
    clear_field(field_b);
    clear_field(field_a);
    wait_for_row(1);
    position_target target(music_position + 2);
    // A 2x2 seed of 27 at rows 100..101 and columns 160..161, in both fields.
    set_square(100, 160, 2, 27);
    do {
        ripple_step_and_draw(field_a, field_b);
        full_screen_drawn();
        ripple_step_and_draw(field_b, field_a);
        full_screen_drawn();
        poll_music_clock();
    } while (!target.reached());
}

void reset_water_fields() {
    clear_field(field_a);
    clear_field(field_b);
    random_state = 1;
}
