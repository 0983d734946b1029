// The layout of "salvek.dat" as show-data sees it: every region of the
// file, in file order, and the palette each picture is shown under.
#pragma once

#include "tools/png/png_io.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/palette_tables.h"

namespace data_tool {

// Which palette a region is shown under on screen.
enum class shown_under {
    ramp,           // the computed blue-to-white ramp
    fire,           // the computed fire palette
    water_palette,  // the stored palettes of the data file
    still_picture_palette,
    smear_palette,
    nothing,  // the region is itself a palette
};

enum class region_kind {
    slide_in_picture,  // 160x100, copied whole
    banner,            // 320x100, stamped by the zoom trails (index 0 transparent)
    animation_frame,   // 320x100, stamped by the zoom trails under the fire palette
    still_banner,      // 320x100, copied whole
    full_picture,      // 320x200 with a stored palette
    palette,           // 768 bytes: 256 x (red, green, blue), 8-bit
};

struct data_region {
    std::string name;         // e.g. "slide-in picture 0"
    std::string file_name;    // in an unpacked folder: "01-slide-in-0.png", "14-water-palette.gpl"
    std::string swatch_name;  // palettes only: "14-water-palette.png"
    std::int32_t offset, size;
    int width, height;  // pictures only
    region_kind kind;
    shown_under palette;
};

// The regions of the file in file order; together they cover every byte.
const std::vector<data_region>& data_regions();

// The colours a picture region is shown with, as the display shows them
// (6-bit components widened to 8 bits). `data` is a whole data file.
std::array<rgb8, 256> display_palette(shown_under palette, const std::uint8_t* data);

// "ramp palette", "water palette", ...; "-" for a palette region.
const char* palette_description(shown_under palette);

// A 6-bit colour as the display shows it in 8 bits.
rgb8 widen(rgb6 c);

}  // namespace data_tool
