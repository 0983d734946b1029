// Our own stand-in for "salvek.dat": every picture and palette of the show,
// made procedurally, at the offsets of show/data_layout.h.
#pragma once

#include <cstdint>
#include <vector>

// The whole 594304-byte file. The same bytes on every machine for a given
// FreeType and DejaVu font version (the lettering is rendered with them).
// Throws std::runtime_error when the lettering font cannot be loaded.
std::vector<std::uint8_t> make_standin_data();
