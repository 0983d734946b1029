/*
 * Two still scenes. One copies a 320x100 banner from show_data into rows 49..148, then fades it in
 * and out through the ramp palette. The other shows a full picture under its own palette until the
 * music moves one position on.
 */
#include "scenes/still_pictures.h"

#include "display/display.h"
#include "display/scene_palettes.h"
#include "platform/platform.h"
#include "show/music_clock.h"
#include "show/show_data.h"

namespace {
constexpr int still_banner_top = 49;  // one row above the band of the other scenes
}

void still_banner_scene(std::int32_t offset) {
    set_black_palette();
    clear_screen();
    for (int y = still_banner_top; y < still_banner_top + 100; ++y)
        for (int x = 0; x < 320; ++x)
            screen[row_offset[y] + x] = show_data[offset + row_offset[y - still_banner_top] + x];
    fade_in_ramp_palette();
    fade_out_ramp_palette();
}

void still_picture_scene() {
    set_black_palette();
    clear_screen();
    set_still_picture_palette();
    draw_full_picture(still_picture);
    wait_for_row(1);
    poll_music_clock();
    wait_for_position(music_position + 1);
}
