/*
 * Draws a stored 768-byte palette as a 256 by 256 indexed PNG of 16 by 16 pixel cells, one cell
 * per entry, laid out row by row.
 */
#include "tools/data/swatch.h"

#include "display/palette_tables.h"
#include "tools/data/data_files.h"
#include "tools/data/data_regions.h"
#include "tools/png/png_io.h"

#include <array>
#include <vector>

namespace data_tool {

namespace {
constexpr int swatch_cell = 16;
}  // namespace

bool write_swatch(const std::string& path, const std::uint8_t* palette768, std::string* error) {
    // Pixel (y=35, x=100) falls in cell row 2, column 6, so it gets entry 2*16+6 = 38.
    constexpr int side = 16 * swatch_cell;
    std::vector<std::uint8_t> pixels(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels[static_cast<std::size_t>(y * side + x)] =
                static_cast<std::uint8_t>((y / swatch_cell) * 16 + x / swatch_cell);
    std::array<rgb8, 256> colours{};
    for (int e = 0; e < 256; ++e)
        colours[static_cast<std::size_t>(e)] =
            widen({stored_component(palette768[3 * e]), stored_component(palette768[3 * e + 1]),
                   stored_component(palette768[3 * e + 2])});
    // The PNG is written only when may_write returns true; otherwise its false result and error
    // are returned.
    return may_write(path, error) && write_indexed_png(path, side, side, pixels.data(), colours, error);
}

}  // namespace data_tool
