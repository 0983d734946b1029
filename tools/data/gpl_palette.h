// GIMP palette files for the stored palettes of the data file: 256
// entries, the exact stored 8-bit values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace data_tool {

std::string format_gpl(const std::string& title, const std::uint8_t* palette768);
bool parse_gpl(const std::string& text, const std::string& file_name, std::array<std::uint8_t, 768>* out,
               std::string* error);

// A .gpl of 256 entries with comments is a few kilobytes.
constexpr std::size_t max_palette_file_size = 1 << 20;

}  // namespace data_tool
