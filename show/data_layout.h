// Where every picture and palette lies in "salvek.dat".
// The file is a plain concatenation of these regions: no header, no padding.
#pragma once

#include <cstdint>

constexpr const char* show_data_file_name = "salvek.dat";
constexpr const char* show_module_file_name = "rof-dabb.xm";

constexpr std::int32_t show_data_size = 594304;

// Picture shapes, in bytes.
constexpr std::int32_t small_picture_size = 160 * 100;  // slide-in pictures
constexpr std::int32_t band_picture_size = 320 * 100;   // banners, animation frames
constexpr std::int32_t full_picture_size = 320 * 200;   // full-screen pictures
constexpr std::int32_t stored_palette_size = 768;       // 256 x (red, green, blue), 8-bit

constexpr std::int32_t slide_in_picture_offset(int k) { return small_picture_size * k; }  // k = 0..2
constexpr std::int32_t slide_in_picture_0 = 0;
constexpr std::int32_t slide_in_picture_1 = 16000;
constexpr std::int32_t slide_in_picture_2 = 32000;

constexpr std::int32_t first_banner = 48000;
constexpr std::int32_t second_banner = 80000;
constexpr std::int32_t third_banner = 112000;

constexpr std::int32_t animation_frames = 144000;  // six 320x100 frames
constexpr std::int32_t animation_frame_count = 6;
constexpr std::int32_t animation_frame_offset(int n) {
    return animation_frames + band_picture_size * (n - 1);
}  // n = 1..6
constexpr std::int32_t animation_frames_end = 336000;

constexpr std::int32_t water_picture = 336000;
constexpr std::int32_t water_palette_offset = 400000;
constexpr std::int32_t first_still_banner = 400768;
constexpr std::int32_t still_picture = 432768;
constexpr std::int32_t second_still_banner = 496768;
constexpr std::int32_t smear_picture = 528768;
constexpr std::int32_t smear_palette_offset = 592768;
constexpr std::int32_t still_picture_palette_offset = 593536;

static_assert(animation_frame_offset(6) + band_picture_size == animation_frames_end);
static_assert(water_picture + full_picture_size == water_palette_offset);
static_assert(water_palette_offset + stored_palette_size == first_still_banner);
static_assert(first_still_banner + band_picture_size == still_picture);
static_assert(still_picture + full_picture_size == second_still_banner);
static_assert(second_still_banner + band_picture_size == smear_picture);
static_assert(smear_picture + full_picture_size == smear_palette_offset);
static_assert(smear_palette_offset + stored_palette_size == still_picture_palette_offset);
static_assert(still_picture_palette_offset + stored_palette_size == show_data_size);
