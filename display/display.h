// The frame buffer's row table and the ramp palette with its fades.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// row_offset[y] = 320 * y: every drawing loop takes row starts from here.
extern std::int32_t row_offset[screen_height];

void init_row_offset();
void clear_screen();
// Copies the 320x200 picture at `picture` in show_data to the screen as it
// is stored, top row first.
void draw_full_picture(std::int32_t picture);
void set_ramp_palette();
void fade_in_ramp_palette();
void fade_out_ramp_palette();
