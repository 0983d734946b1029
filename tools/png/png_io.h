// Reading and writing PNG files for the show's tools: indexed pictures with
// their palette (kept as indices, never converted) and plain 24-bit frames.
//
// Every function returns false on failure and, when `error` is not null,
// puts there a one-line message that names the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct rgb8 {
    std::uint8_t r, g, b;
    friend bool operator==(const rgb8&, const rgb8&) = default;
};

// An 8-bit palette PNG with all 256 palette entries; `pixels` holds
// width * height indices, rows top-down.
bool write_indexed_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
                       const std::array<rgb8, 256>& palette, std::string* error);

// A 24-bit RGB PNG; `rgb` holds width * height * 3 bytes, rows top-down.
bool write_rgb_png(const std::string& path, int width, int height, const std::uint8_t* rgb, std::string* error);

// The largest picture the readers decode: 8192 x 8192 pixels. A larger
// one is refused from its header, before any memory is taken for it.
constexpr std::int64_t max_read_pixels = std::int64_t{1} << 26;

// The size a PNG's header gives, without decoding the picture.
bool read_png_size(const std::string& path, int* width, int* height, std::string* error);

struct indexed_image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * height indices, rows top-down
    std::array<rgb8, 256> palette{};   // entries past palette_size are black
    int palette_size = 0;              // entries stored in the file's PLTE chunk
};

// Reads a palette PNG of bit depth 1, 2, 4 or 8 and gives its indices as
// they are stored (one byte per pixel). A PNG of any other colour type is
// refused with a message saying so.
bool read_indexed_png(const std::string& path, indexed_image* out, std::string* error);

struct rgb_image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, rows top-down
};

// Reads any PNG and converts it to 8-bit RGB (palette looked up, grey
// spread to three channels, alpha dropped, 16-bit reduced to 8).
bool read_rgb_png(const std::string& path, rgb_image* out, std::string* error);
