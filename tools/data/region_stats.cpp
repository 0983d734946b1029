/*
 * Turns the bytes of one region into the one-line summary that show-data info prints.
 * describe_picture scans a picture once through measure_picture and reports how much of it is not
 * index 0, the range and number of indices used, and a remark for banners and animation frames.
 * describe_palette reports entry 0, the entry with the largest raw byte sum, and how many entries
 * are not black once passed through stored_component.
 */
#include "tools/data/region_stats.h"

#include "display/palette_tables.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace data_tool {

namespace {

// Lowest fire palette entry with any colour: entries 0..136 are black.
constexpr int first_fire_colour = 137;

struct picture_stats {
    int non_zero = 0;
    // The start values sit at the far ends of 0..255, so the first pixel sets both. An all-zero
    // picture ends with both at 0.
    int lowest = 255, highest = 0;
    int distinct = 0;
    int fire_black = 0;  // pixels with an index 1..136
};

picture_stats measure_picture(const std::uint8_t* p, std::int32_t size) {
    picture_stats s;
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
    // Rounded to tenths with integer arithmetic: percent(1, 3) gives (1000 + 1) / 3 = 333, printed
    // as "33.3%". The 64-bit product keeps part * 1000 from overflowing.
    const int tenths = static_cast<int>((static_cast<std::int64_t>(part) * 1000 + whole / 2) / whole);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

}  // namespace

std::string describe_picture(const data_region& region, const std::uint8_t* p) {
    const picture_stats s = measure_picture(p, region.size);
    std::ostringstream d;
    d << region.width << "x" << region.height << " under the " << palette_description(region.palette) << "; ";
    if (s.non_zero == 0) {
        d << "EMPTY: every pixel is index 0";
        return d.str();
    }
    d << s.non_zero << " non-zero pixels (" << percent(s.non_zero, region.size) << "), indices " << s.lowest << ".."
      << s.highest << ", " << s.distinct << " distinct";
    switch (region.kind) {
        case region_kind::banner:
            // A banner whose pixels are all non-zero has no background showing through. For
            // example, 8000 non-zero pixels out of 32000 prints a background of 75.0%.
            if (s.non_zero == region.size)
                d << "; no index-0 background: the whole band is stamped";
            else
                d << "; index-0 background " << percent(region.size - s.non_zero, region.size);
            break;
        case region_kind::animation_frame:
            if (s.fire_black == 0)
                d << "; keeps to 0 and 137..255";
            else
                d << "; " << s.fire_black << " pixels in 1..136 (black under the fire palette)";
            break;
        default: break;
    }
    return d.str();
}

std::string describe_palette(const std::uint8_t* p) {
    int brightest = 0, brightest_sum = -1, non_black = 0;
    for (int e = 0; e < 256; ++e) {
        const int sum = p[3 * e] + p[3 * e + 1] + p[3 * e + 2];
        // The strict > keeps the earliest of equally bright entries. Starting at -1 makes entry 0
        // the answer even for an all-zero palette.
        if (sum > brightest_sum) {
            brightest_sum = sum;
            brightest = e;
        }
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

}  // namespace data_tool
