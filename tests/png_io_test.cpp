// PNG reading and writing used by show-data and show-capture.
#include "tools/png/png_io.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder under the system temp directory and deletes it afterwards,
// so a file written by one test can never satisfy another test's read.
class PngIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep separate test processes and the individual tests
        // from sharing a folder.
        dir_ = fs::temp_directory_path() / ("png_io_test_" + std::to_string(::getpid()) + "_" + info->name());
        // Clears whatever an earlier run with the same process id and test name left behind, so
        // every test starts from an empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Full path of a file inside the test's folder; the failure tests look for exactly this string
    // in the error text.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// A palette whose entries repeat colours, as the show's ramp palette does
// (its entries 0 and 1 are both black): a reader that went through colours
// instead of indices could not give the indices back.
std::array<rgb8, 256> palette_with_repeats() {
    // Red and green step only every fourth entry while blue cycles every third, so entries 0 and 3
    // are both {0, 255, 0}, as are 12 and 15, and a colour-to-index lookup would turn index 3 back
    // into 0.
    std::array<rgb8, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i / 4 * 4);
        palette[i] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(i % 3 * 100)};
    }
    return palette;
}

TEST_F(PngIoTest, IndexedRoundTripKeepsIndicesAndAllPaletteEntries) {
    const int width = 37, height = 11;  // odd width: no row padding may creep in
    std::vector<std::uint8_t> pixels(width * height);
    // Values wrap at 256, and the added i / 37 shifts each row's pattern: i = 37 gives 259 + 1 =
    // 260, stored as 4.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 37);
    const auto palette = palette_with_repeats();

    std::string error;
    ASSERT_TRUE(write_indexed_png(path("a.png"), width, height, pixels.data(), palette, &error)) << error;
    indexed_image image;
    ASSERT_TRUE(read_indexed_png(path("a.png"), &image, &error)) << error;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.pixels, pixels);
    // All 256 entries must come back even though some repeat, not only the distinct colours.
    EXPECT_EQ(image.palette_size, 256);
    EXPECT_EQ(image.palette, palette);
}

// Every one of the 45 bytes differs, since 17 shares no factor with 256, so a swapped or flipped
// row would break the comparison.
TEST_F(PngIoTest, RgbRoundTripKeepsRowsTopDown) {
    const int width = 5, height = 3;
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 17);
    std::string error;
    ASSERT_TRUE(write_rgb_png(path("rgb.png"), width, height, rgb.data(), &error)) << error;
    rgb_image image;
    ASSERT_TRUE(read_rgb_png(path("rgb.png"), &image, &error)) << error;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.rgb, rgb);
}

TEST_F(PngIoTest, ReadsLowBitDepthPaletteAsOneIndexPerByte) {
    // libpng's simplified writer packs a colour map of up to 16 entries into
    // 4-bit pixels and one of up to 4 into 2-bit pixels.
    for (int entries : {4, 16}) {
        SCOPED_TRACE(entries);
        const int width = 9, height = 4;
        std::vector<std::uint8_t> pixels(width * height);
        // Indices cycle through the whole colour map (with 4 entries: 0, 1, 2, 3, 0, ...), so the
        // highest index appears in the file.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 5) % entries);
        std::vector<std::uint8_t> colour_map(entries * 3);
        for (std::size_t i = 0; i < colour_map.size(); ++i) colour_map[i] = static_cast<std::uint8_t>(i * 11);
        png_image out{};
        out.version = PNG_IMAGE_VERSION;
        out.width = width;
        out.height = height;
        out.format = PNG_FORMAT_RGB_COLORMAP;
        out.colormap_entries = static_cast<png_uint_32>(entries);
        const std::string file = path("low.png");
        // The file is written by libpng itself rather than by the code under test, with a row
        // stride of 0 so the pixel rows are taken as packed at one byte a pixel.
        ASSERT_TRUE(png_image_write_to_file(&out, file.c_str(), 0, pixels.data(), 0, colour_map.data()));

        indexed_image image;
        std::string error;
        ASSERT_TRUE(read_indexed_png(file, &image, &error)) << error;
        EXPECT_EQ(image.pixels, pixels);
        // The reported size is the file's entry count, not 256, and the entry just past the map
        // must read as black, so the unused tail of the palette is zeroed.
        EXPECT_EQ(image.palette_size, entries);
        EXPECT_EQ(image.palette[entries - 1],
                  (rgb8{colour_map[entries * 3 - 3], colour_map[entries * 3 - 2], colour_map[entries * 3 - 1]}));
        EXPECT_EQ(image.palette[entries], (rgb8{0, 0, 0}));
    }
}

TEST_F(PngIoTest, ReadFailuresNameTheFileAndSayWhy) {
    std::string error;
    const std::uint8_t rgb[3] = {1, 2, 3};
    ASSERT_TRUE(write_rgb_png(path("colour.png"), 1, 1, rgb, &error)) << error;
    { std::ofstream(path("text.png")) << "this is not a picture\n"; }
    {
        // A real PNG header followed by nothing.
        std::ifstream in(path("colour.png"), std::ios::binary);
        // The 40 bytes cover the 8-byte signature and the 25-byte header chunk, so the reader gets
        // past both before the file runs out.
        std::string head(40, '\0');
        in.read(head.data(), 40);
        std::ofstream(path("cut.png"), std::ios::binary) << head;
    }

    struct case_t {
        const char* file;
        const char* reason;
    };
    // colour.png is a valid RGB file, so it fails only for not being indexed; each error must hold
    // both the full path and the reason phrase.
    for (const case_t& c : {case_t{"colour.png", "not an indexed"}, case_t{"text.png", "not a PNG"},
                            case_t{"missing.png", "cannot open"}, case_t{"cut.png", "damaged"}}) {
        SCOPED_TRACE(c.file);
        indexed_image image;
        error.clear();
        EXPECT_FALSE(read_indexed_png(path(c.file), &image, &error));
        EXPECT_NE(error.find(path(c.file)), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(PngIoTest, WriteFailuresNameTheFileAndLeaveNothingBehind) {
    std::string error;
    const std::uint8_t pixel = 0;
    const std::string nowhere = path("no-such-folder/x.png");
    // The parent folder does not exist, so opening for writing fails; an empty palette is enough
    // because nothing gets written.
    EXPECT_FALSE(write_indexed_png(nowhere, 1, 1, &pixel, {}, &error));
    EXPECT_NE(error.find(nowhere), std::string::npos) << error;

    error.clear();
    // A zero width must be refused, and no empty or partial file may be left at that path.
    EXPECT_FALSE(write_rgb_png(path("empty.png"), 0, 5, &pixel, &error));
    EXPECT_NE(error.find(path("empty.png")), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(path("empty.png")));
}

}  // namespace
