// show-data: tools for the show's picture data file "salvek.dat" and the
// stand-in files. The program's main only hands its arguments to run().
#pragma once

#include "tools/png/png_io.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace show_data {

// Which palette a region is shown under on screen.
enum class shown_under {
    ramp,                   // the computed blue-to-white ramp
    fire,                   // the computed fire palette
    water_palette,          // the stored palettes of the data file
    still_picture_palette,
    smear_palette,
    nothing,                // the region is itself a palette
};

enum class region_kind {
    slide_in_picture,   // 160x100, copied whole
    banner,             // 320x100, stamped by the zoom trails (index 0 transparent)
    animation_frame,    // 320x100, stamped by the zoom trails under the fire palette
    still_banner,       // 320x100, copied whole
    full_picture,       // 320x200 with a stored palette
    palette,            // 768 bytes: 256 x (red, green, blue), 8-bit
};

struct data_region {
    std::string name;         // e.g. "slide-in picture 0"
    std::string file_name;    // in an unpacked folder: "01-slide-in-0.png", "14-water-palette.gpl"
    std::string swatch_name;  // palettes only: "14-water-palette.png"
    std::int32_t offset, size;
    int width, height;        // pictures only
    region_kind kind;
    shown_under palette;
};

// The regions of the file in file order; together they cover every byte.
const std::vector<data_region>& data_regions();

// The colours a picture region is shown with, as the display shows them
// (6-bit components widened to 8 bits). `data` is a whole data file.
std::array<rgb8, 256> display_palette(shown_under palette, const std::uint8_t* data);

// GIMP palette files for the stored palettes: 256 entries, the exact stored
// 8-bit values.
std::string format_gpl(const std::string& title, const std::uint8_t* palette768);
bool parse_gpl(const std::string& text, const std::string& file_name, std::array<std::uint8_t, 768>* out,
               std::string* error);

// The commands. Each returns the program's exit status (0 success, 1 error,
// 2 usage error) and writes messages to `out` and errors to `err`.
int command_standin(const std::string& dir, std::ostream& out, std::ostream& err);
// unpack refuses a folder that is not empty unless `force`.
int command_unpack(const std::string& file, const std::string& dir, bool force, std::ostream& out, std::ostream& err);
int command_pack(const std::string& dir, const std::string& file, std::ostream& out, std::ostream& err);
int command_info(const std::string& file, std::ostream& out, std::ostream& err);

// The whole command line after the program name.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The file name of the layout notes written by unpack.
constexpr const char* layout_notes_name = "layout.txt";

}  // namespace show_data
