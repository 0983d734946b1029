#include "tools/pictures/standin_data.h"

#include "show/data_layout.h"
#include "tools/pictures/pictures_fire.h"
#include "tools/pictures/pictures_full.h"
#include "tools/pictures/pictures_ramp.h"

#include <algorithm>
#include <stdexcept>

namespace {

void place(std::vector<std::uint8_t>& file, std::int32_t offset, std::int32_t size, const std::uint8_t* bytes,
           std::size_t count) {
    // Comparing against the layout size catches, for example, a 160x100 picture (16000 bytes)
    // placed into a region of another size.
    if (count != static_cast<std::size_t>(size)) throw std::logic_error("stand-in region has the wrong size");
    std::copy(bytes, bytes + count, file.begin() + offset);
}

void place(std::vector<std::uint8_t>& file, std::int32_t offset, std::int32_t size, const pictures::canvas& picture) {
    place(file, offset, size, picture.pixels.data(), picture.pixels.size());
}

}  // namespace

std::vector<std::uint8_t> make_standin_data() {
    // The zero fill is what every byte outside the placed regions keeps.
    std::vector<std::uint8_t> file(static_cast<std::size_t>(show_data_size), 0);
    for (int k = 0; k < 3; ++k)
        place(file, slide_in_picture_offset(k), small_picture_size, pictures::slide_in_picture(k));
    place(file, first_banner, band_picture_size, pictures::zoom_banner(0));
    place(file, second_banner, band_picture_size, pictures::zoom_banner(1));
    place(file, third_banner, band_picture_size, pictures::zoom_banner(2));
    // Animation frames are numbered from 1, so the loop runs to animation_frame_count inclusive.
    for (int n = 1; n <= animation_frame_count; ++n)
        place(file, animation_frame_offset(n), band_picture_size, pictures::animation_frame(n));

    const pictures::full_picture water = pictures::water_picture();
    place(file, water_picture, full_picture_size, water.pixels);
    // Each full picture's palette goes into its own region, separate from its pixels.
    place(file, water_palette_offset, stored_palette_size, water.palette.data(), water.palette.size());

    place(file, first_still_banner, band_picture_size, pictures::still_banner(0));
    const pictures::full_picture still = pictures::still_picture();
    place(file, still_picture, full_picture_size, still.pixels);
    place(file, still_picture_palette_offset, stored_palette_size, still.palette.data(), still.palette.size());
    place(file, second_still_banner, band_picture_size, pictures::still_banner(1));

    const pictures::full_picture smear = pictures::smear_picture();
    place(file, smear_picture, full_picture_size, smear.pixels);
    place(file, smear_palette_offset, stored_palette_size, smear.palette.data(), smear.palette.size());
    return file;
}
