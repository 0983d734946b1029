/*
 * Writes and reads the GIMP palette text that unpack leaves for each stored palette and that pack
 * reads back. format_gpl writes a header, two comment lines and 256 lines of red, green and blue,
 * each with an "entry N" label. parse_gpl accepts that layout and hand edits of it, and succeeds
 * only with exactly 256 colours whose values are all in 0..255.
 */
#include "tools/data/gpl_palette.h"

#include <iomanip>
#include <sstream>

namespace data_tool {

std::string format_gpl(const std::string& title, const std::uint8_t* palette768) {
    std::ostringstream t;
    t << "GIMP Palette\nName: " << title << "\nColumns: 16\n"
      << "# The exact 8-bit values of salvek.dat; the show displays each divided by 4.\n"
      << "# show-data pack takes the palette from this file: keep 256 entries.\n";
    for (int e = 0; e < 256; ++e)
        t << std::setw(3) << int{palette768[3 * e]} << " " << std::setw(3) << int{palette768[3 * e + 1]} << " "
          << std::setw(3) << int{palette768[3 * e + 2]} << "\tentry " << e << "\n";
    return t.str();
}

bool parse_gpl(const std::string& text, const std::string& file_name, std::array<std::uint8_t, 768>* out,
               std::string* error) {
    std::istringstream in(text);
    std::string line;
    int line_number = 0, entries = 0;
    bool header_seen = false;
    auto fail = [&](const std::string& what) {
        *error = file_name + ":" + std::to_string(line_number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!header_seen) {
            if (line != "GIMP Palette") return fail("not a GIMP palette (the first line must be \"GIMP Palette\")");
            header_seen = true;
            continue;
        }
        const auto first = line.find_first_not_of(" \t");
        // Blank lines and comment lines are skipped anywhere after the header. Name: and Columns:
        // are recognised only at the very start of a line.
        if (first == std::string::npos || line[first] == '#') continue;
        if (line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
        std::istringstream fields(line);
        int c[3];
        // Only the first three numbers are read, so the tab and "entry N" label that format_gpl
        // puts after them are ignored.
        for (int& v : c) {
            if (!(fields >> v)) return fail("expected three numbers red green blue");
            if (v < 0 || v > 255) return fail("colour value " + std::to_string(v) + " outside 0..255");
        }
        // The values are checked before the count, so a malformed 257th line reports its bad value
        // rather than the excess. `out` is filled entry by entry, so a failure can leave it partly
        // written.
        if (entries == 256) return fail("more than 256 colours; the palette must have exactly 256");
        for (int j = 0; j < 3; ++j) (*out)[static_cast<std::size_t>(3 * entries + j)] = static_cast<std::uint8_t>(c[j]);
        ++entries;
    }
    if (!header_seen) {
        line_number = 1;
        return fail("empty file, not a GIMP palette");
    }
    if (entries != 256) {
        *error = file_name + ": " + std::to_string(entries) + " colours; the palette must have exactly 256";
        return false;
    }
    return true;
}

}  // namespace data_tool
