// Our own stand-in for the show's music, "rof-dabb.xm": a procedurally
// composed Extended Module with synthesised instruments, 32 order positions
// of 64 rows at tempo 125 and speed 6, whose sections change where the
// show's scenes change. The same bytes come out on every build and machine.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/xm/xm_writer.h"

namespace standin {

inline constexpr const char* music_file_name = "rof-dabb.xm";

// The module as a description (instruments, patterns, order list).
xm::song make_standin_song();

// The complete bytes of the stand-in "rof-dabb.xm".
std::vector<std::uint8_t> make_standin_module();

}  // namespace standin
