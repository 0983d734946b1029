// A stored palette as a picture: a 16x16 grid of its entries, for viewing.
#pragma once

#include <cstdint>
#include <string>

namespace data_tool {

bool write_swatch(const std::string& path, const std::uint8_t* palette768, std::string* error);

}  // namespace data_tool
