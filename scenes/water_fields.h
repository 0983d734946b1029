// Water drops and a central ripple bending the water picture, on two
// integer fields that take turns as source and target.
#pragma once

#include <cstdint>

constexpr int field_size = 64000;  // 200 rows of 320 cells, row-major

extern std::int32_t field_a[field_size];
extern std::int32_t field_b[field_size];

void clear_field(std::int32_t* field);
// Every cell (y, x) holds 320 y + x: the picture as stored.
void set_identity_field(std::int32_t* field);
void add_square(int row, int column, std::uint8_t size, std::int8_t amount);
void set_square(int row, int column, std::uint8_t size, std::int8_t value);
void water_step(std::int32_t* target, const std::int32_t* source);
void ripple_step(std::int32_t* target, const std::int32_t* source);
// Each pixel shows the picture byte whose offset the field holds.
void draw_mapped_picture(const std::int32_t* field, std::int32_t picture);
// Each pixel shows the water picture byte at its own offset plus the field.
void draw_displaced_picture(const std::int32_t* field);
// A step and then the draw of the field it wrote, as a pass makes them:
// the same as water_step and draw_mapped_picture, or ripple_step and
// draw_displaced_picture, one after the other.
void water_step_and_draw(std::int32_t* target, const std::int32_t* source, std::int32_t picture);
void ripple_step_and_draw(std::int32_t* target, const std::int32_t* source);

// The show's one pseudo-random sequence: starts at 1, never reseeded.
std::int32_t next_random();

void water_scene();
void ripple_scene();

// Back to program start (zero fields, generator at 1); for running the show again.
void reset_water_fields();
