// Banners that shed zoomed, fading trails; the fire animation.
#pragma once

#include <cstdint>

// Two 320x200 canvases stored column by column: (x, y) at x * 200 + y.
extern std::uint8_t column_buffer_a[64000];
extern std::uint8_t column_buffer_b[64000];
// Source column and row of the zoom for every destination column and row.
extern std::int32_t zoom_x_map[320];
extern std::int32_t zoom_y_map[200];

void build_zoom_maps();
void clear_column_buffer(std::uint8_t* buffer);
void zoom_decay(const std::uint8_t* source, std::uint8_t* destination);
void blit_column_buffer(const std::uint8_t* buffer);
void stamp_banner(std::int32_t offset);
void erase_banner(std::int32_t offset);
void zoom_frame_step();

void zoom_trail_banner(std::int32_t offset, std::int32_t n);
void zoom_trail_animation();

// Back to program start (cleared buffers, empty maps); for running the show again.
void reset_zoom_trails();
