#include "tools/data/commands.h"

#include "show/data_layout.h"
#include "tools/data/data_files.h"
#include "tools/files/files.h"
#include "tools/pictures/standin_data.h"
#include "tools/standin/standin_music.h"

#include <cstdint>
#include <exception>
#include <ostream>
#include <vector>

namespace data_tool {

int command_standin(const std::string& dir, std::ostream& out, std::ostream& err) {
    std::string error;
    if (!files::make_folders(dir, &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    std::vector<std::uint8_t> data;
    try {
        data = make_standin_data();
    } catch (const std::exception& e) {
        err << "show-data: cannot make the stand-in pictures: " << e.what() << "\n";
        return 1;
    }
    const std::string data_path = in_folder(dir, show_data_file_name);
    if (!write_file_atomically(data_path, data.data(), data.size(), &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    out << "wrote " << data_path << " (" << data.size() << " bytes)\n";
    const std::vector<std::uint8_t> module = standin::make_standin_module();
    const std::string module_path = in_folder(dir, show_module_file_name);
    if (!write_file_atomically(module_path, module.data(), module.size(), &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    out << "wrote " << module_path << " (" << module.size() << " bytes)\n";
    return 0;
}

}  // namespace data_tool
