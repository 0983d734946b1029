// The commands of show-data. Each returns the program's exit status (0
// success, 1 error) and writes messages to `out` and errors to `err`.
#pragma once

#include <iosfwd>
#include <string>

namespace data_tool {

// Our stand-in salvek.dat and rof-dabb.xm, into `dir`.
int command_standin(const std::string& dir, std::ostream& out, std::ostream& err);
// Every region of `file` into `dir`; refuses a folder that is not empty unless `force`.
int command_unpack(const std::string& file, const std::string& dir, bool force, std::ostream& out, std::ostream& err);
// A data file from a folder made by unpack.
int command_pack(const std::string& dir, const std::string& file, std::ostream& out, std::ostream& err);
// The size and the layout of `file`, with what each region holds.
int command_info(const std::string& file, std::ostream& out, std::ostream& err);

// The file name of the layout notes written by unpack.
constexpr const char* layout_notes_name = "layout.txt";

}  // namespace data_tool
