#include "display/display.h"

#include "display/palette_tables.h"
#include "show/show_data.h"

std::int32_t row_offset[screen_height];

void init_row_offset() {
    for (int y = 0; y < screen_height; ++y) row_offset[y] = screen_width * y;
}

void clear_screen() {
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) screen[row_offset[y] + x] = 0;
}

void draw_full_picture(std::int32_t picture) {
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) screen[row_offset[y] + x] = show_data[picture + row_offset[y] + x];
}

namespace {
// The ramp palette at fade level L, written from the current DAC index on.
void write_ramp_palette(int level) {
    for (int e = 0; e < 256; ++e) {
        const rgb6 c = ramp_palette_entry(e, level);
        dac_write_component(c.red);
        dac_write_component(c.green);
        dac_write_component(c.blue);
    }
}
}  // namespace

void set_ramp_palette() {
    dac_set_write_index(0);
    write_ramp_palette(63);
}

// Both fades write the index once and rely on the DAC wrapping after
// entry 255, so each step's 768 components land on entries 0..255 again.
void fade_in_ramp_palette() {
    dac_set_write_index(0);
    for (int level = 0; level <= 63; ++level) {
        wait_retrace();
        write_ramp_palette(level);
    }
}

void fade_out_ramp_palette() {
    dac_set_write_index(0);
    for (int level = 63; level >= 0; --level) {
        wait_retrace();
        write_ramp_palette(level);
    }
}
