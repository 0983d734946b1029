#include "scenes/zoom_trails.h"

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
}  // namespace

void build_zoom_maps() {
    for (int x = 0; x < 320; ++x)
        zoom_x_map[x] = static_cast<std::int32_t>(zoom_centre_x + (x - 160) * zoom_factor);
    for (int y = 0; y < 200; ++y)
        zoom_y_map[y] = static_cast<std::int32_t>(zoom_centre_y + (y - 100) * zoom_factor);
}

void clear_column_buffer(std::uint8_t* buffer) { std::memset(buffer, 0, 64000); }

// Magnify about the centre and darken by 5; 1..4 wrap round to 252..255.
// The destination is written in order; each destination column reads one
// source column through the row map.
void zoom_decay(const std::uint8_t* source, std::uint8_t* destination) {
    // Per source value, what the destination gets: 0 stays 0.
    static const auto decay = [] {
        struct table { std::uint8_t v[256]; } t{};
        for (int v = 1; v < 256; ++v) t.v[v] = static_cast<std::uint8_t>(v - 5);
        return t;
    }();
    std::uint8_t* out = destination;
    for (int x = 0; x < 320; ++x) {
        const std::uint8_t* column = source + zoom_x_map[x] * column_height;
        for (int y = 0; y < 200; ++y) *out++ = decay.v[column[zoom_y_map[y]]];
    }
}

void blit_column_buffer(const std::uint8_t* buffer) {
    const std::uint8_t* in = buffer;
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 200; ++y) screen[row_offset[y] + x] = *in++;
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
    const std::int32_t target = music_position + n;
    do {
        stamp_banner(offset);
        zoom_frame_step();
    } while (music_position != target);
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
