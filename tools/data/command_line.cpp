/*
 * Parses show-data's command line and runs one command, returning the command's own status, 0 for
 * help, or 2 after printing the usage to err for a wrong command line.
 */
#include "tools/data/show_data_tools.h"

#include <ostream>

namespace data_tool {

namespace {

void print_usage(std::ostream& o) {
    o << "Usage:\n"
         "  show-data standin DIR      write our stand-in salvek.dat and rof-dabb.xm into DIR\n"
         "  show-data unpack [--force] FILE DIR\n"
         "                             write every picture and palette of data file FILE into DIR\n"
         "                             (indexed PNGs, GIMP palettes, swatches and layout.txt);\n"
         "                             DIR must be new or empty unless --force is given\n"
         "  show-data pack DIR FILE    build data file FILE from a folder made by unpack (FILE is\n"
         "                             new or a regular file, never a link or a device)\n"
         "  show-data info FILE        check the size of data file FILE and print its layout\n"
         "  show-data help             this text\n"
         "\n"
         "Exit status: 0 success, 1 error, 2 wrong command line.\n";
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::string command = args.empty() ? "" : args[0];
    auto wrong = [&](const std::string& why) {
        err << "show-data: " << why << "\n";
        print_usage(err);
        return 2;
    };
    // Help is checked first, so its aliases need no operands and print to out rather than err.
    if (command == "help" || command == "--help" || command == "-h") {
        print_usage(out);
        return 0;
    }
    if (command.empty()) return wrong("no command given");
    std::vector<std::string> operands_only;
    bool force = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // --force is taken only after unpack, in any position; for other commands it counts as an
        // operand, so pack --force a b fails with 3 arguments.
        if (command == "unpack" && args[i] == "--force")
            force = true;
        else
            operands_only.push_back(args[i]);
    }
    const std::size_t operands = operands_only.size();
    std::size_t wanted;
    if (command == "standin" || command == "info")
        wanted = 1;
    else if (command == "unpack" || command == "pack")
        wanted = 2;
    else
        return wrong("unknown command '" + command + "'");
    // The count leaves out --force, so unpack --force a b has 2 operands and passes.
    if (operands != wanted)
        return wrong("'" + command + "' takes " + std::to_string(wanted) + " argument" + (wanted == 1 ? "" : "s") +
                     ", got " + std::to_string(operands));
    // Empty names are refused before any command runs, so no command is handed an empty path.
    for (const std::string& a : operands_only)
        if (a.empty()) return wrong("empty file or folder name");
    const auto& a = operands_only;
    if (command == "standin") return command_standin(a[0], out, err);
    if (command == "info") return command_info(a[0], out, err);
    if (command == "unpack") return command_unpack(a[0], a[1], force, out, err);
    // Only pack remains after the checks above.
    return command_pack(a[0], a[1], out, err);
}

}  // namespace data_tool
