#include "tools/data/commands.h"

#include "show/data_layout.h"
#include "tools/data/data_files.h"
#include "tools/data/data_regions.h"
#include "tools/data/gpl_palette.h"
#include "tools/png/png_io.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <vector>

namespace data_tool {

namespace fs = std::filesystem;

// Builds a data file from a folder of region files. It first checks that the folder exists and
// that the target may be written, then fills a zeroed buffer of show_data_size bytes region by
// region. Palettes are read as GIMP palette text and pictures as indexed PNGs. Every bad region is
// reported before giving up, and the file is written atomically only when every region was used.
int command_pack(const std::string& dir, const std::string& file, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        err << "show-data: " << dir << ": no such folder\n";
        return 1;
    }
    // This is checked before any region is read, so a target that may not be written fails at
    // once.
    if (std::string error; !may_write(file, &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(show_data_size), 0);
    int failures = 0;
    for (const data_region& region : data_regions()) {
        const std::string path = in_folder(dir, region.file_name);
        std::string error;
        // A missing file is counted and skipped, so one run lists every unusable region.
        if (!fs::exists(path, ec)) {
            err << "show-data: " << path << ": missing (the " << region.name << ")\n";
            ++failures;
            continue;
        }
        if (region.kind == region_kind::palette) {
            std::vector<std::uint8_t> text;
            std::array<std::uint8_t, 768> palette{};
            bool longer = false;
            // A read failure leaves error set, and a file over max_palette_file_size is refused
            // before parsing; in either case the check below skips parse_gpl.
            if (read_file_start(path, max_palette_file_size, &text, &longer, &error) && longer)
                error =
                    path + ": more than " + std::to_string(max_palette_file_size) + " bytes, too long for a palette";
            if (!error.empty() || !parse_gpl(std::string(text.begin(), text.end()), path, &palette, &error)) {
                err << "show-data: " << error << "\n";
                ++failures;
                continue;
            }
            // The 768 parsed palette bytes go in at the region's offset.
            std::copy(palette.begin(), palette.end(), data.begin() + region.offset);
            continue;
        }
        // The size first, from the header: a picture of the wrong size is
        // never decoded, however large it claims to be.
        int width = 0, height = 0;
        // If the header cannot be read, error is set and the check below reports it without
        // decoding.
        if (read_png_size(path, &width, &height, &error) && (width != region.width || height != region.height)) {
            err << "show-data: " << path << ": picture is " << width << "x" << height << ", the " << region.name
                << " must be " << region.width << "x" << region.height << "\n";
            ++failures;
            continue;
        }
        indexed_image image;
        if (!error.empty() || !read_indexed_png(path, &image, &error)) {
            err << "show-data: " << error << "\n";
            ++failures;
            continue;
        }
        // The decoded size is checked again, so a picture whose decoded size differs from the
        // region's is refused as well.
        if (image.width != region.width || image.height != region.height) {
            err << "show-data: " << path << ": picture is " << image.width << "x" << image.height << ", the "
                << region.name << " must be " << region.width << "x" << region.height << "\n";
            ++failures;
            continue;
        }
        std::copy(image.pixels.begin(), image.pixels.end(), data.begin() + region.offset);
    }
    // Nothing is written when any region failed, so an existing FILE keeps its contents.
    if (failures != 0) {
        err << "show-data: " << file << " not written: " << failures << " region file" << (failures == 1 ? "" : "s")
            << " in " << dir << " could not be used\n";
        return 1;
    }
    std::string error;
    if (!write_file_atomically(file, data.data(), data.size(), &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    out << "packed " << dir << " into " << file << " (" << data.size() << " bytes)\n";
    return 0;
}

}  // namespace data_tool
