/*
 * Loads the DAC for the later scenes. Each routine sets the write index to 0 and writes 768
 * six-bit components, three per entry. The fire and black palettes are computed. The stored
 * palettes are 8-bit bytes in show_data, shifted down two bits by stored_component. The water
 * palette fades in over 64 retraces with every component capped at the rising level.
 */
#include "display/scene_palettes.h"

#include "display/palette_tables.h"
#include "platform/platform.h"
#include "show/show_data.h"

void set_fire_palette() {
    dac_set_write_index(0);
    for (int e = 0; e < 256; ++e) {
        const rgb6 c = fire_palette_entry(e);
        dac_write_component(c.red);
        dac_write_component(c.green);
        dac_write_component(c.blue);
    }
}

void set_black_palette() {
    dac_set_write_index(0);
    // The wait comes between setting the index and the writes, so the black palette is written
    // just after a retrace begins.
    wait_retrace();
    for (int i = 0; i < 768; ++i) dac_write_component(0);
}

void fade_in_water_palette() {
    const std::uint8_t* stored = show_data + water_palette_offset;
    for (int level = 0; level <= 63; ++level) {
        // The index is reset at each level, unlike the ramp fades, so every step writes entries
        // 0..255 again from the start.
        dac_set_write_index(0);
        wait_retrace();
        for (int i = 0; i < 768; ++i) {
            const std::uint8_t c = stored_component(stored[i]);
            dac_write_component(static_cast<std::uint8_t>(c < level ? c : level));
        }
    }
}

namespace {
void load_stored_palette(std::int32_t offset) {
    dac_set_write_index(0);
    for (int i = 0; i < 768; ++i) dac_write_component(stored_component(show_data[offset + i]));
}
}  // namespace

void set_still_picture_palette() { load_stored_palette(still_picture_palette_offset); }
void set_smear_palette() { load_stored_palette(smear_palette_offset); }
