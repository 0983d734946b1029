/*
 * Implements the whole show-data program behind run: argument checking, then one of four commands
 * (standin, unpack, pack, info) over a fixed region table of the data file. unpack and pack work
 * as inverses over that table. unpack writes each region to an indexed PNG or a .gpl file named in
 * the table, and pack reads those names back into a zero-filled buffer the length of the layout.
 * pack writes the file only if every region was usable. Every output passes may_write first, and
 * inputs are read only up to a bound.
 */
#include "tools/data/show_data_tools.h"

#include "display/palette_tables.h"
#include "show/data_layout.h"
#include "tools/files/files.h"
#include "tools/pictures/standin_data.h"
#if SHOW_HAVE_STANDIN_MUSIC
#include "tools/standin/standin_music.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace show_data {

namespace fs = std::filesystem;

namespace {

constexpr int small_width = 160, small_height = 100;
constexpr int band_width = 320, band_height = 100;
constexpr int full_width = 320, full_height = 200;
// These tie each picture shape to its byte size in the layout, so a mismatch fails compilation
// rather than the tiling check in build_regions.
static_assert(small_width * small_height == small_picture_size);
static_assert(band_width * band_height == band_picture_size);
static_assert(full_width * full_height == full_picture_size);

// Lowest fire palette entry with any colour: entries 0..136 are black.
constexpr int first_fire_colour = 137;

// Pads to two digits: 3 gives "03" and 14 stays "14". Numbers of three or more digits are neither
// padded nor cut.
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<data_region> build_regions() {
    std::vector<data_region> r;
    auto picture = [&r](std::string name, std::string stem, std::int32_t offset, int w, int h, region_kind kind,
                        shown_under palette) {
        // The prefix is the region's one-based position at the time it is pushed, so names sort in
        // file order. pack later finds each region's file by this same name.
        const std::string file = two_digits(static_cast<int>(r.size()) + 1) + "-" + stem + ".png";
        r.push_back({std::move(name), file, "", offset, w * h, w, h, kind, palette});
    };
    auto palette = [&r](std::string name, std::string stem, std::int32_t offset) {
        const std::string base = two_digits(static_cast<int>(r.size()) + 1) + "-" + stem;
        // The .gpl and the swatch .png share one numbered base. Width and height are 0 because a
        // palette is not a picture.
        r.push_back({std::move(name), base + ".gpl", base + ".png", offset, stored_palette_size, 0, 0,
                     region_kind::palette, shown_under::nothing});
    };
    for (int k = 0; k < 3; ++k)
        picture("slide-in picture " + std::to_string(k), "slide-in-" + std::to_string(k), slide_in_picture_offset(k),
                small_width, small_height, region_kind::slide_in_picture, shown_under::ramp);
    picture("first banner", "banner-1", first_banner, band_width, band_height, region_kind::banner, shown_under::ramp);
    picture("second banner", "banner-2", second_banner, band_width, band_height, region_kind::banner, shown_under::ramp);
    picture("third banner", "banner-3", third_banner, band_width, band_height, region_kind::banner, shown_under::ramp);
    for (int n = 1; n <= animation_frame_count; ++n)
        picture("animation frame " + std::to_string(n), "animation-frame-" + std::to_string(n),
                animation_frame_offset(n), band_width, band_height, region_kind::animation_frame, shown_under::fire);
    picture("water picture", "water-picture", water_picture, full_width, full_height, region_kind::full_picture,
            shown_under::water_palette);
    palette("water palette", "water-palette", water_palette_offset);
    picture("first still banner", "still-banner-1", first_still_banner, band_width, band_height,
            region_kind::still_banner, shown_under::ramp);
    picture("still picture", "still-picture", still_picture, full_width, full_height, region_kind::full_picture,
            shown_under::still_picture_palette);
    picture("second still banner", "still-banner-2", second_still_banner, band_width, band_height,
            region_kind::still_banner, shown_under::ramp);
    picture("smear picture", "smear-picture", smear_picture, full_width, full_height, region_kind::full_picture,
            shown_under::smear_palette);
    palette("smear palette", "smear-palette", smear_palette_offset);
    palette("still picture palette", "still-picture-palette", still_picture_palette_offset);

    // The table must tile the file exactly.
    std::int32_t next = 0;
    // Starting at 0, each region must begin exactly where the previous one ended, and the sum must
    // reach show_data_size. The offsets alone decide this, so reordering the calls above breaks
    // it.
    for (const data_region& region : r) {
        if (region.offset != next) throw std::logic_error("region table has a gap or overlap at " + region.name);
        next += region.size;
    }
    if (next != show_data_size) throw std::logic_error("region table does not end at the end of the file");
    return r;
}

// Only the three stored palettes live in the file. -1 marks every other value, and display_palette
// never uses it.
std::int32_t stored_palette_offset(shown_under palette) {
    switch (palette) {
        case shown_under::water_palette: return water_palette_offset;
        case shown_under::still_picture_palette: return still_picture_palette_offset;
        case shown_under::smear_palette: return smear_palette_offset;
        default: return -1;
    }
}

const char* palette_description(shown_under palette) {
    switch (palette) {
        case shown_under::ramp: return "ramp palette";
        case shown_under::fire: return "fire palette";
        case shown_under::water_palette: return "water palette";
        case shown_under::still_picture_palette: return "still picture palette";
        case shown_under::smear_palette: return "smear palette";
        case shown_under::nothing: break;
    }
    return "-";
}

rgb8 widen(rgb6 c) { return {expand_component(c.red), expand_component(c.green), expand_component(c.blue)}; }

// Reads no more than `limit` bytes of a file; *longer tells whether it
// holds more (a device such as /dev/zero never ends).
bool read_file_start(const std::string& path, std::size_t limit, std::vector<std::uint8_t>* bytes, bool* longer,
                     std::string* error) {
    std::error_code ec;
    // A folder is refused up front with its own message, instead of surfacing as an open or read
    // failure.
    if (fs::is_directory(path, ec)) {
        *error = path + ": is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // Asking for one byte past the limit separates "exactly limit" from "longer". With limit 100,
    // a 150-byte file gives got 101, longer true and 100 bytes kept; a 100-byte file gives got 100
    // and longer false.
    bytes->resize(limit + 1);
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // A file shorter than requested only sets eofbit and failbit. bad() alone signals a failed
    // read.
    if (in.bad()) {
        *error = path + ": cannot read";
        return false;
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    *longer = got > limit;
    bytes->resize(std::min(got, limit));
    return true;
}

// The size of a regular file; nothing for a device or a pipe, whose
// length cannot be known without reading it all.
std::optional<std::uintmax_t> regular_file_size(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

// show-data writes a regular file, or a new one, and nothing else: never
// through a symbolic link, never over a device, a pipe or a folder.
bool may_write(const std::string& path, std::string* error) {
    std::error_code ec;
    // symlink_status reports a link as a link instead of following it. A lookup error other than
    // not found gives type none, which ends as "not a regular file".
    const fs::file_status st = fs::symlink_status(path, ec);
    if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::regular) return true;
    const char* what = st.type() == fs::file_type::symlink     ? "a symbolic link"
                       : st.type() == fs::file_type::directory ? "a folder"
                       : st.type() == fs::file_type::block || st.type() == fs::file_type::character ? "a device"
                       : st.type() == fs::file_type::fifo ? "a pipe"
                                                          : "not a regular file";
    *error = path + ": is " + std::string(what) + "; show-data writes only regular files or new ones";
    return false;
}

// Every file show-data writes is checked by may_write first.
bool write_file_atomically(const std::string& path, const std::uint8_t* bytes, std::size_t size, std::string* error) {
    return may_write(path, error) && files::write_file_atomically(path, bytes, size, error);
}

// A .gpl of 256 entries with comments is a few kilobytes.
constexpr std::size_t max_palette_file_size = 1 << 20;

std::string in_folder(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

// ---------------------------------------------------------------------------
// info

struct picture_stats {
    int non_zero = 0;
    // Starting at the opposite ends of 0..255 lets the first pixel set both bounds. An all-zero
    // picture reports 0..0.
    int lowest = 255, highest = 0;
    int distinct = 0;
    int fire_black = 0;   // pixels with an index 1..136
};

picture_stats measure_picture(const std::uint8_t* p, std::int32_t size) {
    picture_stats s;
    // One flag per index value, set as pixels are seen. distinct is the number of set flags, so
    // pixels 0, 5, 5 give 2.
    std::array<bool, 256> seen{};
    for (std::int32_t i = 0; i < size; ++i) {
        const int v = p[i];
        seen[static_cast<std::size_t>(v)] = true;
        s.lowest = std::min(s.lowest, v);
        s.highest = std::max(s.highest, v);
        if (v != 0) ++s.non_zero;
        if (v != 0 && v < first_fire_colour) ++s.fire_black;
    }
    s.distinct = static_cast<int>(std::count(seen.begin(), seen.end(), true));
    return s;
}

std::string percent(int part, int whole) {
    // Tenths of a percent, rounded half up: percent(1, 3) computes (1000 + 1) / 3 = 333 and prints
    // "33.3%". The product is taken in 64 bits so part * 1000 does not overflow.
    const int tenths = static_cast<int>((static_cast<std::int64_t>(part) * 1000 + whole / 2) / whole);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string describe_picture(const data_region& region, const std::uint8_t* p) {
    const picture_stats s = measure_picture(p, region.size);
    std::ostringstream d;
    d << region.width << "x" << region.height << " under the " << palette_description(region.palette) << "; ";
    // An all-zero picture is reported on its own, with no index range or kind-specific remark.
    if (s.non_zero == 0) {
        d << "EMPTY: every pixel is index 0";
        return d.str();
    }
    d << s.non_zero << " non-zero pixels (" << percent(s.non_zero, region.size) << "), indices " << s.lowest << ".."
      << s.highest << ", " << s.distinct << " distinct";
    switch (region.kind) {
        case region_kind::banner:
            // Only banners get a background figure. For 8000 non-zero pixels of 32000, the
            // background printed is 24000 of 32000, that is "75.0%".
            if (s.non_zero == region.size) d << "; no index-0 background: the whole band is stamped";
            else d << "; index-0 background " << percent(region.size - s.non_zero, region.size);
            break;
        case region_kind::animation_frame:
            // fire_black counts only non-zero indices below first_fire_colour, so index 0 never
            // adds to it.
            if (s.fire_black == 0) d << "; keeps to 0 and 137..255";
            else d << "; " << s.fire_black << " pixels in 1..136 (black under the fire palette)";
            break;
        default: break;
    }
    return d.str();
}

std::string describe_palette(const std::uint8_t* p) {
    int brightest = 0, brightest_sum = -1, non_black = 0;
    for (int e = 0; e < 256; ++e) {
        const int sum = p[3 * e] + p[3 * e + 1] + p[3 * e + 2];
        // Brightness is the raw byte sum. The strict > keeps the first of equal entries, and the
        // start at -1 makes entry 0 the answer for an all-zero palette.
        if (sum > brightest_sum) {
            brightest_sum = sum;
            brightest = e;
        }
        // Black is judged on the three stored_component values together: one non-zero channel is
        // enough for the entry to count as not black.
        if (stored_component(p[3 * e]) | stored_component(p[3 * e + 1]) | stored_component(p[3 * e + 2])) ++non_black;
    }
    std::ostringstream d;
    auto entry = [&d, p](int e) {
        d << "(" << int{p[3 * e]} << "," << int{p[3 * e + 1]} << "," << int{p[3 * e + 2]} << ")";
    };
    d << "entry 0 ";
    entry(0);
    const bool black0 = (stored_component(p[0]) | stored_component(p[1]) | stored_component(p[2])) == 0;
    d << (black0 ? " black" : " not black");
    if (non_black == 0) {
        d << "; ALL BLACK on screen";
        return d.str();
    }
    d << "; brightest entry " << brightest << " ";
    entry(brightest);
    d << "; " << non_black << " entries not black";
    return d.str();
}

// ---------------------------------------------------------------------------
// unpack / pack helpers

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
    // right-aligned in 8. Palette regions get no "(shown under)" part because palette_description
    // gives "-" for them.
    for (const data_region& region : data_regions()) {
        t << std::left << std::setw(32) << region.file_name << std::right << std::setw(8) << region.offset
          << std::setw(8) << region.size << "  " << region.name;
        if (region.kind != region_kind::palette) t << " (" << palette_description(region.palette) << ")";
        t << "\n";
    }
    return t.str();
}

bool write_text_file(const std::string& path, const std::string& text, std::string* error) {
    return write_file_atomically(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error);
}

constexpr int swatch_cell = 16;

bool write_swatch(const std::string& path, const std::uint8_t* palette768, std::string* error) {
    // A 256x256 picture made of 16 rows of 16 cells. Pixel (x, y) holds entry (y/16)*16 + x/16, so
    // (40, 20) is entry 18.
    constexpr int side = 16 * swatch_cell;
    std::vector<std::uint8_t> pixels(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels[static_cast<std::size_t>(y * side + x)] = static_cast<std::uint8_t>((y / swatch_cell) * 16 + x / swatch_cell);
    std::array<rgb8, 256> colours{};
    for (int e = 0; e < 256; ++e)
        colours[static_cast<std::size_t>(e)] = widen({stored_component(palette768[3 * e]), stored_component(palette768[3 * e + 1]),
                                                      stored_component(palette768[3 * e + 2])});
    return may_write(path, error) && write_indexed_png(path, side, side, pixels.data(), colours, error);
}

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

const std::vector<data_region>& data_regions() {
    // Built on the first call and shared afterwards. If build_regions throws, the static stays
    // uninitialised and the next call tries again.
    static const std::vector<data_region> regions = build_regions();
    return regions;
}

std::array<rgb8, 256> display_palette(shown_under palette, const std::uint8_t* data) {
    std::array<rgb8, 256> colours{};
    for (int e = 0; e < 256; ++e) {
        rgb6 c{0, 0, 0};
        switch (palette) {
            case shown_under::ramp: c = ramp_palette_entry(e); break;
            case shown_under::fire: c = fire_palette_entry(e); break;
            case shown_under::water_palette:
            case shown_under::still_picture_palette:
            case shown_under::smear_palette: {
                // Entry e is three bytes at the stored palette's offset plus 3*e, so entry 2
                // starts 6 bytes in. `data` must therefore hold the whole layout, not just the
                // picture.
                const std::uint8_t* p = data + stored_palette_offset(palette) + 3 * e;
                c = {stored_component(p[0]), stored_component(p[1]), stored_component(p[2])};
                break;
            }
            // A palette region has no colours of its own, so every entry stays at widen of
            // {0,0,0}.
            case shown_under::nothing: break;
        }
        colours[static_cast<std::size_t>(e)] = widen(c);
    }
    return colours;
}

std::string format_gpl(const std::string& title, const std::uint8_t* palette768) {
    std::ostringstream t;
    // The header lines are skipped again by parse_gpl: the first line must match exactly, and
    // Name:, Columns: and # lines are ignored.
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
        // A trailing carriage return is dropped, so a file saved with CRLF line ends still matches
        // the header and parses its numbers.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!header_seen) {
            if (line != "GIMP Palette") return fail("not a GIMP palette (the first line must be \"GIMP Palette\")");
            header_seen = true;
            continue;
        }
        const auto first = line.find_first_not_of(" \t");
        // Blank lines and # comments are skipped anywhere after the header. Name: and Columns:
        // count only at the very start of a line.
        if (first == std::string::npos || line[first] == '#') continue;
        if (line.rfind("Name:", 0) == 0 || line.rfind("Columns:", 0) == 0) continue;
        std::istringstream fields(line);
        int c[3];
        // Exactly the first three numbers are read. Anything after them, such as the "entry N"
        // label that format_gpl writes, is ignored.
        for (int& v : c) {
            if (!(fields >> v)) return fail("expected three numbers red green blue");
            if (v < 0 || v > 255) return fail("colour value " + std::to_string(v) + " outside 0..255");
        }
        // Values are checked before the count, so a malformed 257th line reports its value
        // problem. `out` is filled as entries arrive and may be partly written on failure.
        if (entries == 256) return fail("more than 256 colours; the palette must have exactly 256");
        for (int j = 0; j < 3; ++j) (*out)[static_cast<std::size_t>(3 * entries + j)] = static_cast<std::uint8_t>(c[j]);
        ++entries;
    }
    // Empty text never enters the loop, so line_number is set to 1 for the message.
    if (!header_seen) {
        line_number = 1;
        return fail("empty file, not a GIMP palette");
    }
    // A wrong count concerns the whole file, so this message names no line.
    if (entries != 256) {
        *error = file_name + ": " + std::to_string(entries) + " colours; the palette must have exactly 256";
        return false;
    }
    return true;
}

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
#if SHOW_HAVE_STANDIN_MUSIC
    const std::vector<std::uint8_t> module = standin::make_standin_module();
    const std::string module_path = in_folder(dir, show_module_file_name);
    if (!write_file_atomically(module_path, module.data(), module.size(), &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    out << "wrote " << module_path << " (" << module.size() << " bytes)\n";
    return 0;
#else
    // Without the music generator, the data file above is still written, but the command ends with
    // status 1 and names the module it did not write.
    err << "show-data: " << in_folder(dir, show_module_file_name)
        << " not written: this build has no stand-in music generator (target standin_music)\n";
    return 1;
#endif
}

int command_unpack(const std::string& file, const std::string& dir, bool force, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> data;
    std::string error;
    bool longer = false;
    // Reads at most the layout's length plus one byte, so a file that never ends, such as a
    // device, is read only that far.
    if (!read_file_start(file, static_cast<std::size_t>(show_data_size), &data, &longer, &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    std::error_code ec;
    // The folder check follows the input read, so an unreadable input is reported first. --force
    // lets existing files with region names be overwritten.
    if (!force && fs::is_directory(dir, ec) && !fs::is_empty(dir, ec)) {
        err << "show-data: " << dir << ": the folder is not empty, and unpack would overwrite the pictures in it; "
            << "unpack into an empty or new folder, or give --force\n";
        return 1;
    }
    // A short file is refused, because every region is taken from its offset and all of its bytes
    // must be present.
    if (data.size() < static_cast<std::size_t>(show_data_size)) {
        err << "show-data: " << file << ": truncated: " << data.size() << " bytes, " << show_data_size - data.size()
            << " short of " << show_data_size << " (see show-data info " << file << ")\n";
        return 1;
    }
    if (longer) {
        // For a regular file the exact surplus is named, e.g. "100 bytes beyond". For a device or
        // pipe the size is unknown and the message says "the bytes". This is a warning only, and
        // unpack continues.
        const auto size = regular_file_size(file);
        err << "show-data: " << file << ": "
            << (size && *size > data.size() ? std::to_string(*size - data.size()) + " bytes" : std::string("the bytes"))
            << " beyond " << show_data_size << " are not part of the layout and are not unpacked\n";
    }
    if (!files::make_folders(dir, &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    // Regions are written in file order, and the first failure ends the command. Files already
    // written stay in the folder.
    for (const data_region& region : data_regions()) {
        const std::uint8_t* bytes = data.data() + region.offset;
        bool ok;
        if (region.kind == region_kind::palette) {
            ok = write_text_file(in_folder(dir, region.file_name), format_gpl(region.name, bytes), &error) &&
                 write_swatch(in_folder(dir, region.swatch_name), bytes, &error);
        } else {
            const std::string path = in_folder(dir, region.file_name);
            // The PNG gets the display colours for viewing. display_palette is given the whole
            // file because a full picture's palette lives in another region.
            ok = may_write(path, &error) && write_indexed_png(path, region.width, region.height, bytes,
                                                              display_palette(region.palette, data.data()), &error);
        }
        if (!ok) {
            err << "show-data: " << error << "\n";
            return 1;
        }
    }
    // The notes are written last, so their presence means every region file was written.
    if (!write_text_file(in_folder(dir, layout_notes_name), layout_notes(), &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    out << "unpacked " << file << " into " << dir << " (" << data_regions().size() << " regions, see "
        << in_folder(dir, layout_notes_name) << ")\n";
    return 0;
}

int command_pack(const std::string& dir, const std::string& file, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    // A missing folder is reported before anything else, because without it every region file
    // would be reported as missing.
    if (!fs::is_directory(dir, ec)) {
        err << "show-data: " << dir << ": no such folder\n";
        return 1;
    }
    // The output path is checked before any region is read, so a link or device given as FILE
    // fails at once instead of after the whole folder is parsed.
    if (std::string error; !may_write(file, &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    // The buffer starts all zero, and each usable region file overwrites its bytes at
    // region.offset. It reaches disk only if no region failed.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(show_data_size), 0);
    int failures = 0;
    for (const data_region& region : data_regions()) {
        const std::string path = in_folder(dir, region.file_name);
        std::string error;
        // Problems are counted and the loop goes on, so a single run reports every missing or
        // unusable region file, not only the first.
        if (!fs::exists(path, ec)) {
            err << "show-data: " << path << ": missing (the " << region.name << ")\n";
            ++failures;
            continue;
        }
        if (region.kind == region_kind::palette) {
            std::vector<std::uint8_t> text;
            std::array<std::uint8_t, 768> palette{};
            bool longer = false;
            // Reads at most max_palette_file_size plus one byte. A longer file sets `error` even
            // though the read succeeded, so both kinds of problem reach the same report below.
            if (read_file_start(path, max_palette_file_size, &text, &longer, &error) && longer)
                error = path + ": more than " + std::to_string(max_palette_file_size) + " bytes, too long for a palette";
            if (!error.empty() || !parse_gpl(std::string(text.begin(), text.end()), path, &palette, &error)) {
                err << "show-data: " << error << "\n";
                ++failures;
                continue;
            }
            std::copy(palette.begin(), palette.end(), data.begin() + region.offset);
            continue;
        }
        // The size first, from the header: a picture of the wrong size is
        // never decoded, however large it claims to be.
        int width = 0, height = 0;
        // When read_png_size fails, this condition is false and control falls through, and the
        // non-empty `error` then stops the region before decoding.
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
        // The decoded size is checked too, so the pixels copied next come from a picture of
        // exactly the region's shape.
        if (image.width != region.width || image.height != region.height) {
            err << "show-data: " << path << ": picture is " << image.width << "x" << image.height << ", the "
                << region.name << " must be " << region.width << "x" << region.height << "\n";
            ++failures;
            continue;
        }
        std::copy(image.pixels.begin(), image.pixels.end(), data.begin() + region.offset);
    }
    // The message reads "1 region file" or "2 region files", and FILE is left as it was.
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

int command_info(const std::string& file, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> data;
    std::string error;
    bool longer = false;
    // The layout and one byte more: enough to tell a longer file.
    if (!read_file_start(file, static_cast<std::size_t>(show_data_size), &data, &longer, &error)) {
        err << "show-data: " << error << "\n";
        return 1;
    }
    // A signed 64-bit count keeps have - region.offset and show_data_size - have signed when they
    // are compared and printed.
    const auto have = static_cast<std::int64_t>(data.size());
    int status = 0;
    if (longer) {
        // For a regular file the surplus is counted. For a device or pipe the size is unknown, so
        // the text is generic. Both cases keep status 0.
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
        // Only a short file makes info fail. A longer one is still accepted because the show
        // ignores the extra bytes.
        status = 1;
    }
    out << "  offset    size  region                  contents\n";
    int incomplete = 0, missing = 0;
    for (const data_region& region : data_regions()) {
        out << std::setw(8) << region.offset << std::setw(8) << region.size << "  " << std::left << std::setw(22)
            << region.name << std::right << "  ";
        // Regions tile the file in order, so in a truncated file the regions before the cut are
        // described, at most one is incomplete and the rest are missing. For example, have =
        // offset + 100 on a 32000-byte region prints "only 100 of 32000 bytes".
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
    // The summary goes to `err` only for a truncated file, counting the incomplete and missing
    // regions found in the table above.
    if (status != 0) {
        err << "show-data: " << file << ": truncated by " << show_data_size - have << " bytes: ";
        if (incomplete) err << incomplete << " region incomplete";
        if (incomplete && missing) err << ", ";
        if (missing) err << missing << " region" << (missing == 1 ? "" : "s") << " missing";
        err << "\n";
    }
    return status;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // An empty argument list gives an empty command, which is rejected below as "no command given"
    // with status 2.
    const std::string command = args.empty() ? "" : args[0];
    auto wrong = [&](const std::string& why) {
        err << "show-data: " << why << "\n";
        print_usage(err);
        return 2;
    };
    // Help goes to `out` with status 0, while every command-line error prints the same text to
    // `err` with status 2.
    if (command == "help" || command == "--help" || command == "-h") {
        print_usage(out);
        return 0;
    }
    if (command.empty()) return wrong("no command given");
    std::vector<std::string> operands_only;
    bool force = false;
    // --force is recognised only after "unpack", in any position: "unpack --force a.dat out" gives
    // force true and the operands a.dat and out. For other commands it is an operand, so "pack
    // --force d f" has three operands and exits 2.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (command == "unpack" && args[i] == "--force") force = true;
        else operands_only.push_back(args[i]);
    }
    const std::size_t operands = operands_only.size();
    std::size_t wanted;
    if (command == "standin" || command == "info") wanted = 1;
    else if (command == "unpack" || command == "pack") wanted = 2;
    else return wrong("unknown command '" + command + "'");
    // The count is checked after --force is removed, so "unpack FILE" alone is still one operand
    // short.
    if (operands != wanted)
        return wrong("'" + command + "' takes " + std::to_string(wanted) + " argument" + (wanted == 1 ? "" : "s") +
                     ", got " + std::to_string(operands));
    // An empty operand is refused before any command runs, so no command is given an empty path.
    for (const std::string& a : operands_only)
        if (a.empty()) return wrong("empty file or folder name");
    const auto& a = operands_only;
    if (command == "standin") return command_standin(a[0], out, err);
    if (command == "info") return command_info(a[0], out, err);
    if (command == "unpack") return command_unpack(a[0], a[1], force, out, err);
    // Only pack can reach this line: every other command has returned above or was rejected as
    // unknown.
    return command_pack(a[0], a[1], out, err);
}

}  // namespace show_data
