/*
 * Splits a data file into one file per region of data_regions: each picture becomes an indexed PNG
 * coloured with the palette it is shown under, each stored palette becomes a .gpl text file plus a
 * swatch PNG, and layout.txt lists them all. command_unpack reads at most the layout's length plus
 * one byte, then checks the target folder and the size, creates the folder and walks the regions
 * in file order. It stops at the first write that fails, and the files already written stay in the
 * folder.
 */
#include "tools/data/commands.h"

#include "show/data_layout.h"
#include "tools/data/data_files.h"
#include "tools/data/data_regions.h"
#include "tools/data/gpl_palette.h"
#include "tools/data/swatch.h"
#include "tools/files/files.h"
#include "tools/png/png_io.h"

#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <system_error>

namespace data_tool {

namespace fs = std::filesystem;

namespace {

// The notes unpack leaves beside the pictures: which file is which region.
std::string layout_notes() {
    std::ostringstream t;
    t << "Pictures and palettes of a salvek.dat, one file per region, in file order.\n"
         "\n"
         "Every picture is an 8-bit indexed PNG. Its palette is the one the show\n"
         "displays it with (ramp or fire palette, or the stored palette of the\n"
         "full-screen picture), as the display shows it. Edit the pixels, keep\n"
         "the indices: 'show-data pack' takes only the indices from a PNG and\n"
         "ignores its palette.\n"
         "\n"
         "The stored palettes are the .gpl files (GIMP palettes). They hold the\n"
         "exact 8-bit values of the file, which 'show-data pack' takes; the show\n"
         "displays each value divided by 4. The .png next to each .gpl is a\n"
         "16x16 swatch of its entries, for viewing only.\n"
         "\n"
         "file                              offset    size  region (shown under)\n";
    // One row per region: the file name left-aligned in 32 columns, then offset and size
    // right-aligned in 8. Palette regions get no "(shown under)" part, because palette_description
    // gives "-" for them.
    for (const data_region& region : data_regions()) {
        t << std::left << std::setw(32) << region.file_name << std::right << std::setw(8) << region.offset
          << std::setw(8) << region.size << "  " << region.name;
        if (region.kind != region_kind::palette) t << " (" << palette_description(region.palette) << ")";
        t << "\n";
    }
    return t.str();
}

}  // namespace

int command_unpack(const std::string& file, const std::string& dir, bool force, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> data;
    bool longer = false;
    if (!read_data_file(file, &data, &longer, err)) return 1;
    std::string error;
    std::error_code ec;
    // The folder check comes after the input is read, so an unreadable input is reported first.
    // With --force, files already in the folder that share a region's name are overwritten.
    if (!force && fs::is_directory(dir, ec) && !fs::is_empty(dir, ec)) {
        err << "show-data: " << dir << ": the folder is not empty, and unpack would overwrite the pictures in it; "
            << "unpack into an empty or new folder, or give --force\n";
        return 1;
    }
    // A short file is refused outright, because every region's bytes are taken from region.offset
    // onward and all of them must be present.
    if (data.size() < static_cast<std::size_t>(show_data_size)) {
        err << "show-data: " << file << ": truncated: " << data.size() << " bytes, " << show_data_size - data.size()
            << " short of " << show_data_size << " (see show-data info " << file << ")\n";
        return 1;
    }
    if (longer) {
        // For a regular file the exact surplus is reported: a file 100 bytes longer than the
        // layout gives "100 bytes beyond". A device or pipe has no known size, so the message says
        // "the bytes". This is only a warning, and unpack goes on.
        const auto size = regular_file_size(file);
        err << "show-data: " << file << ": "
            << (size && *size > data.size() ? std::to_string(*size - data.size()) + " bytes" : std::string("the bytes"))
            << " beyond " << show_data_size << " are not part of the layout and are not unpacked\n";
    }
    if (!files::make_folders(dir, &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    for (const data_region& region : data_regions()) {
        const std::uint8_t* bytes = data.data() + region.offset;
        bool ok;
        if (region.kind == region_kind::palette) {
            ok = write_text_file(in_folder(dir, region.file_name), format_gpl(region.name, bytes), &error) &&
                 write_swatch(in_folder(dir, region.swatch_name), bytes, &error);
        } else {
            const std::string path = in_folder(dir, region.file_name);
            // The PNG's palette is for viewing only. display_palette needs the whole file, because
            // a full picture is coloured with a stored palette that lives in another region.
            ok = may_write(path, &error) && write_indexed_png(path, region.width, region.height, bytes,
                                                              display_palette(region.palette, data.data()), &error);
        }
        if (!ok) {
            err << "show-data: " << error << "\n";
            return 1;
        }
    }
    if (!write_text_file(in_folder(dir, layout_notes_name), layout_notes(), &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    out << "unpacked " << file << " into " << dir << " (" << data_regions().size() << " regions, see "
        << in_folder(dir, layout_notes_name) << ")\n";
    return 0;
}

}  // namespace data_tool
