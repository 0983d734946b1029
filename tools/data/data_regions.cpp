/*
 * Builds the region table of the data file once and answers questions about it: the palette a
 * picture is shown under, its text description, and the 256 colours a picture is displayed with.
 * build_regions lists the regions in file order, numbers their file names from 01 and checks that
 * together they tile the file. data_regions keeps that table in a function-local static, so every
 * caller shares one vector built on first use.
 */
#include "tools/data/data_regions.h"

#include "show/data_layout.h"

#include <stdexcept>

namespace data_tool {

namespace {

constexpr int small_width = 160, small_height = 100;
constexpr int band_width = 320, band_height = 100;
constexpr int full_width = 320, full_height = 200;
// These tie each picture shape to its byte size in the layout, so a change on either side fails
// the build instead of the tiling check.
static_assert(small_width * small_height == small_picture_size);
static_assert(band_width * band_height == band_picture_size);
static_assert(full_width * full_height == full_picture_size);

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::vector<data_region> build_regions() {
    std::vector<data_region> r;
    auto picture = [&r](std::string name, std::string stem, std::int32_t offset, int w, int h, region_kind kind,
                        shown_under palette) {
        // The prefix is the region's one-based position in the table, so file names sort in file
        // order: the first region pushed gets "01-", the fourteenth gets "14-".
        const std::string file = two_digits(static_cast<int>(r.size()) + 1) + "-" + stem + ".png";
        r.push_back({std::move(name), file, "", offset, w * h, w, h, kind, palette});
    };
    auto palette = [&r](std::string name, std::string stem, std::int32_t offset) {
        const std::string base = two_digits(static_cast<int>(r.size()) + 1) + "-" + stem;
        // A palette region gets two names from one base: the .gpl that holds its bytes and the
        // .png swatch. Width and height stay 0 because it is not a picture.
        r.push_back({std::move(name), base + ".gpl", base + ".png", offset, stored_palette_size, 0, 0,
                     region_kind::palette, shown_under::nothing});
    };
    for (int k = 0; k < 3; ++k)
        picture("slide-in picture " + std::to_string(k), "slide-in-" + std::to_string(k), slide_in_picture_offset(k),
                small_width, small_height, region_kind::slide_in_picture, shown_under::ramp);
    picture("first banner", "banner-1", first_banner, band_width, band_height, region_kind::banner, shown_under::ramp);
    picture("second banner", "banner-2", second_banner, band_width, band_height, region_kind::banner,
            shown_under::ramp);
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
    // Each region must start where the previous one ended, beginning at 0, and the last must end
    // at show_data_size. Otherwise the logic_error propagates out of the first call to
    // data_regions.
    for (const data_region& region : r) {
        if (region.offset != next) throw std::logic_error("region table has a gap or overlap at " + region.name);
        next += region.size;
    }
    if (next != show_data_size) throw std::logic_error("region table does not end at the end of the file");
    return r;
}

// Only the three stored palettes have an offset in the file. Every other value gives -1, and
// display_palette never asks for those.
std::int32_t stored_palette_offset(shown_under palette) {
    switch (palette) {
        case shown_under::water_palette: return water_palette_offset;
        case shown_under::still_picture_palette: return still_picture_palette_offset;
        case shown_under::smear_palette: return smear_palette_offset;
        default: return -1;
    }
}

}  // namespace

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

const std::vector<data_region>& data_regions() {
    // The table is built on the first call. If build_regions throws, the static stays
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
                // Entry e of a stored palette is three bytes at the palette's offset plus 3*e, so
                // entry 2 starts 6 bytes in. Each byte goes through stored_component before widen.
                const std::uint8_t* p = data + stored_palette_offset(palette) + 3 * e;
                c = {stored_component(p[0]), stored_component(p[1]), stored_component(p[2])};
                break;
            }
            // A palette region has no display colours, so every entry stays at widen of {0,0,0}.
            case shown_under::nothing: break;
        }
        colours[static_cast<std::size_t>(e)] = widen(c);
    }
    return colours;
}

}  // namespace data_tool
