/*
 * Checks a data file's size against show_data_size and prints each region's offset, size and
 * contents, marking the regions the file is too short to hold. Only a short file returns 1; a
 * longer one is accepted with a note.
 */
#include "tools/data/commands.h"

#include "show/data_layout.h"
#include "tools/data/data_files.h"
#include "tools/data/data_regions.h"
#include "tools/data/region_stats.h"

#include <iomanip>
#include <ostream>
#include <vector>

namespace data_tool {

int command_info(const std::string& file, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> data;
    bool longer = false;
    if (!read_data_file(file, &data, &longer, err)) return 1;
    const auto have = static_cast<std::int64_t>(data.size());
    int status = 0;
    // For a longer file, the exact extra count is printed only when regular_file_size reports more
    // bytes than were read; otherwise a general note is printed.
    if (longer) {
        if (const auto size = regular_file_size(file); size && *size > data.size())
            out << file << ": " << *size << " bytes: size ok, " << *size - data.size() << " extra bytes beyond "
                << show_data_size << " are ignored by the show\n";
        else
            out << file << ": more than " << show_data_size << " bytes: size ok, the bytes beyond " << show_data_size
                << " are ignored by the show\n";
    } else if (have == show_data_size) {
        out << file << ": " << have << " bytes: size ok\n";
    } else {
        out << file << ": " << have << " bytes: ";
        out << "TRUNCATED: " << show_data_size - have << " bytes short of " << show_data_size
            << "; the show refuses it\n";
        status = 1;
    }
    out << "  offset    size  region                  contents\n";
    int incomplete = 0, missing = 0;
    for (const data_region& region : data_regions()) {
        out << std::setw(8) << region.offset << std::setw(8) << region.size << "  " << std::left << std::setw(22)
            << region.name << std::right << "  ";
        // A region is missing when it starts at or after the end of the data, and incomplete when
        // the data ends inside it: with offset 64000, size 768 and 64100 bytes read, the line says
        // only 100 of 768.
        if (have <= region.offset) {
            out << "MISSING\n";
            ++missing;
        } else if (have < region.offset + region.size) {
            out << "INCOMPLETE: only " << have - region.offset << " of " << region.size << " bytes\n";
            ++incomplete;
        } else if (region.kind == region_kind::palette) {
            out << describe_palette(data.data() + region.offset) << "\n";
        } else {
            out << describe_picture(region, data.data() + region.offset) << "\n";
        }
    }
    // The summary goes to err only for a short file, counting incomplete and missing regions
    // separately.
    if (status != 0) {
        err << "show-data: " << file << ": truncated by " << show_data_size - have << " bytes: ";
        if (incomplete) err << incomplete << " region incomplete";
        if (incomplete && missing) err << ", ";
        if (missing) err << missing << " region" << (missing == 1 ? "" : "s") << " missing";
        err << "\n";
    }
    return status;
}

}  // namespace data_tool
