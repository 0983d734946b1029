#include "scenes/water_fields.h"

#include <cstring>

#include "display/display.h"
#include "display/scene_palettes.h"
#include "platform/platform.h"
#include "show/music_clock.h"
#include "show/show_data.h"

std::int32_t field_a[field_size];
std::int32_t field_b[field_size];

namespace {
std::uint32_t random_state = 1;

constexpr int last_picture_byte = full_picture_size - 1;

// Sums and differences wrap as 32-bit registers do; the arithmetic shift
// floors negative values (-7 >> 1 is -4).
inline std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t neighbour_sum(const std::int32_t* s, int i) {
    return wrap_add(wrap_add(s[i - 1], s[i + 1]), wrap_add(s[i - 320], s[i + 320]));
}

inline std::int32_t clamp_offset(std::int32_t v) {
    return v < 0 ? 0 : (v > last_picture_byte ? last_picture_byte : v);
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

// Copies a full-screen picture of show_data to the screen as it is stored.
void draw_full_picture(std::int32_t picture) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[row_offset[y] + x] = show_data[picture + row_offset[y] + x];
}
}  // namespace

void clear_field(std::int32_t* field) { std::memset(field, 0, sizeof(std::int32_t) * field_size); }

void set_identity_field(std::int32_t* field) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) field[row_offset[y] + x] = row_offset[y] + x;
}

void add_square(int row, int column, std::uint8_t size, std::int8_t amount) {
    for_square(row, column, size, [amount](int i) {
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

void water_step(std::int32_t* __restrict target, const std::int32_t* __restrict source) {
    for (int y = 1; y < 199; ++y) {
        const int row = row_offset[y];
        for (int x = 1; x < 319; ++x) {
            const int i = row + x;
            std::int32_t t = wrap_sub(neighbour_sum(source, i) >> 1, target[i]);
            t = t < 0 ? wrap_sub(0, t) : t;
            // Toward rest by 1/64 of the distance, floored.
            target[i] = wrap_sub(t, wrap_sub(t, i) >> 6);
        }
    }
}

void ripple_step(std::int32_t* __restrict target, const std::int32_t* __restrict source) {
    for (int y = 1; y < 199; ++y) {
        const int row = row_offset[y];
        for (int x = 1; x < 319; ++x) {
            const int i = row + x;
            target[i] = wrap_sub(neighbour_sum(source, i) >> 2, target[i]);
        }
    }
}

// Offsets outside the picture are clamped to it, so no draw reads beyond
// the picture whatever the field holds.
void draw_mapped_picture(const std::int32_t* __restrict field, std::int32_t picture) {
    const std::uint8_t* __restrict pixels = show_data + picture;
    for (int y = 0; y < 200; ++y) {
        const int row = row_offset[y];
        for (int x = 0; x < 320; ++x) screen[row + x] = pixels[clamp_offset(field[row + x])];
    }
}

void draw_displaced_picture(const std::int32_t* __restrict field) {
    const std::uint8_t* __restrict pixels = show_data + water_picture;
    for (int y = 0; y < 200; ++y) {
        const int row = row_offset[y];
        for (int x = 0; x < 320; ++x) {
            // Bounded first so that the sum cannot overflow.
            std::int32_t d = field[row + x];
            d = d < -field_size ? -field_size : (d > field_size ? field_size : d);
            screen[row + x] = pixels[clamp_offset(row + x + d)];
        }
    }
}

std::int32_t next_random() {
    random_state = random_state * 1103515245u + 12345u;
    return static_cast<std::int32_t>((random_state >> 16) & 32767);
}

void water_scene() {
    clear_screen();
    set_black_palette();
    draw_full_picture(water_picture);
    fade_in_water_palette();
    wait_for_row(1);
    const std::int32_t target = music_position + 3;
    // Drops until the target position...
    do {
        const std::int32_t column = next_random() * 315 / 32768 + 1;
        const std::int32_t row = next_random() * 195 / 32768 + 1;
        add_square(row, column, 3, 63);
        water_step(field_a, field_b);
        draw_mapped_picture(field_a, water_picture);
        water_step(field_b, field_a);
        draw_mapped_picture(field_b, water_picture);
        poll_music_clock();
    } while (music_position != target);
    // ...then the surface calms until row 32.
    do {
        water_step(field_a, field_b);
        draw_mapped_picture(field_a, water_picture);
        water_step(field_b, field_a);
        draw_mapped_picture(field_b, water_picture);
        poll_music_clock();
    } while (music_row != 32);
}

void ripple_scene() {
    clear_field(field_b);
    clear_field(field_a);
    wait_for_row(1);
    const std::int32_t target = music_position + 2;
    set_square(100, 160, 2, 27);
    do {
        ripple_step(field_a, field_b);
        draw_displaced_picture(field_a);
        ripple_step(field_b, field_a);
        draw_displaced_picture(field_b);
        poll_music_clock();
    } while (music_position != target);
}

void reset_water_fields() {
    clear_field(field_a);
    clear_field(field_b);
    random_state = 1;
}
