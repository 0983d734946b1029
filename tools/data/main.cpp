// show-data: stand-in files, unpack, pack and info for "salvek.dat".
#include "tools/data/show_data_tools.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return data_tool::run(args, std::cout, std::cerr);
}
