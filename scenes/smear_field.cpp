#include "scenes/smear_field.h"

#include "display/display.h"
#include "display/scene_palettes.h"
#include "platform/platform.h"
#include "scenes/water_fields.h"
#include "show/music_clock.h"
#include "show/show_data.h"

void smear_step(std::int32_t* __restrict target, const std::int32_t* __restrict source) {
    for (int y = 1; y < 199; ++y) {
        const int row = row_offset[y];
        for (int x = 1; x < 319; ++x) {
            const int i = row + x;
            const auto sum = static_cast<std::uint32_t>(source[i - 1]) + static_cast<std::uint32_t>(source[i + 1]) +
                             static_cast<std::uint32_t>(source[i - 320]) + static_cast<std::uint32_t>(source[i + 320]);
            target[i] = static_cast<std::int32_t>(sum) >> 2;  // the floor of the average
        }
    }
}

void smear_scene() {
    set_identity_field(field_b);
    set_identity_field(field_a);
    set_black_palette();
    clear_screen();
    set_smear_palette();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[row_offset[y] + x] = show_data[smear_picture + row_offset[y] + x];
    wait_for_row(1);
    const std::int32_t target = music_position + 3;
    do {
        const std::int32_t column = next_random() * 302 / 32768 + 1;
        const std::int32_t row = next_random() * 182 / 32768 + 1;
        add_square(row, column, 16, 63);
        smear_step(field_a, field_b);
        draw_mapped_picture(field_a, smear_picture);
        smear_step(field_b, field_a);
        draw_mapped_picture(field_b, smear_picture);
        poll_music_clock();
    } while (music_position != target);
    do {
        smear_step(field_a, field_b);
        draw_mapped_picture(field_a, smear_picture);
        smear_step(field_b, field_a);
        draw_mapped_picture(field_b, smear_picture);
        poll_music_clock();
    } while (music_row != 48);
}
