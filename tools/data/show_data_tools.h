// show-data: tools for the show's picture data file "salvek.dat" and the
// stand-in files. The program's main only hands its arguments to run().
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/data/commands.h"
#include "tools/data/data_regions.h"
#include "tools/data/gpl_palette.h"

namespace data_tool {

// The whole command line after the program name: runs one command, or
// prints the usage. Returns the exit status (2 for a wrong command line).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace data_tool
