// The picture data file in memory.
#pragma once

#include <cstdint>

#include "show/data_layout.h"

// The whole of "salvek.dat", 594304 bytes; read once before the music starts.
extern std::uint8_t* show_data;

// Reads "salvek.dat" into show_data. A missing, unreadable or short file
// ends the program (text mode, one line on standard error, status 1).
int load_show_data();

// Exit status when the data file cannot be used.
constexpr int data_file_error_status = 1;

// Gives the block back; only for running the show again in one process.
void release_show_data();
