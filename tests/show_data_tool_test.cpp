// show-data: unpack, pack, info and standin on real and made-up data files.
#include "display/palette_tables.h"
#include "show/data_layout.h"
#include "tools/data/show_data_tools.h"
#include "tools/pictures/standin_data.h"
#include "tools/png/png_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class ShowDataToolTest : public ::testing::Test {
protected:
    // Deletes the folder before creating it, so a folder left behind by an earlier run with the
    // same process id and test name cannot leak files into this test.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins the process id and the test name, for example
        // show_data_tool_test_4242_UnpackThenPackGivesBackTheSameBytes, so each test and each
        // concurrent process gets its own folder.
        dir_ = fs::temp_directory_path() / ("show_data_tool_test_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Every test's files live under dir_, so removing it here cleans up after a test even when one
    // of its assertions failed.
    void TearDown() override { fs::remove_all(dir_); }

    // Names may hold subfolders, such as "out/13-water-picture.png", which join under the test's
    // folder.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Opens without checks and truncates any existing file; a failed write only shows up later,
    // when the bytes are compared.
    static void write_bytes(const std::string& file, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty vector, so comparisons against it fail
    // instead of throwing.
    static std::vector<std::uint8_t> read_bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs a show-data command line, keeping what it printed.
    int run(const std::vector<std::string>& args) {
        // Both streams are emptied before each command, so every check sees only what the latest
        // command printed.
        out_.str("");
        err_.str("");
        // The returned status is 0 on success, 1 for a failed operation and 2 for a usage error,
        // as the tests below expect.
        return data_tool::run(args, out_, err_);
    }

    fs::path dir_;
    std::ostringstream out_, err_;
};

// The same seed always gives the same bytes, so a test can call this again to rebuild the expected
// file, as the seed 5 and seed 13 tests do.
std::vector<std::uint8_t> random_data_file(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(show_data_size));
    // Masking keeps the low byte of each 32-bit draw, so every value 0..255 can appear, in palette
    // regions as well as in pictures.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() & 255);
    return bytes;
}

// One edge byte of the layout and where unpack must put it.
struct edge_byte {
    // Byte offset into the data file.
    std::int32_t offset;
    const char* file;
    // For a palette, x is the entry and y the component, so the byte sits at index 3 * x + y of
    // the 768-byte palette.
    int x, y;  // pixel of a picture; for a palette: entry and component
    const char* what;
};

// Offsets 0, 159 and 160 show that slide-in picture 0 has rows of 160 bytes; 399999 ends the
// 320x200 water picture, so it starts at 336000; 400000..400767 is its 768-byte palette; 594303 is
// the last byte of the layout.
constexpr edge_byte edge_bytes[] = {
    {0, "01-slide-in-0.png", 0, 0, "top-left pixel of slide-in picture 0"},
    {159, "01-slide-in-0.png", 159, 0, "top-right pixel of slide-in picture 0"},
    {160, "01-slide-in-0.png", 0, 1, "first pixel of the second row of slide-in picture 0"},
    {335999, "12-animation-frame-6.png", 319, 99, "bottom-right pixel of animation frame 6"},
    {399999, "13-water-picture.png", 319, 199, "bottom-right pixel of the water picture"},
    {400000, "14-water-palette.gpl", 0, 0, "red of water palette entry 0"},
    {400767, "14-water-palette.gpl", 255, 2, "blue of water palette entry 255"},
    {400768, "15-still-banner-1.png", 0, 0, "top-left pixel of the first still banner"},
    {594303, "20-still-picture-palette.gpl", 255, 2, "blue of still picture palette entry 255"},
};

// Every edge byte gets its own marker value and every other byte is 0, so a
// region read one byte off, or a row of the wrong stride, loses a marker.
TEST_F(ShowDataToolTest, EdgeBytesLandOnTheirPixelsAndPaletteEntriesAndComeBack) {
    std::vector<std::uint8_t> file(static_cast<std::size_t>(show_data_size), 0);
    // Markers run 77, 84, ..., 133 for the nine entries: all distinct and non-zero, so each can be
    // counted in its target file.
    int marker = 11;
    for (const edge_byte& e : edge_bytes)
        file[static_cast<std::size_t>(e.offset)] = static_cast<std::uint8_t>(marker++ * 7);
    write_bytes(path("marked.dat"), file);
    ASSERT_EQ(run({"unpack", path("marked.dat"), path("out")}), 0) << err_.str();

    for (const edge_byte& e : edge_bytes) {
        SCOPED_TRACE(e.what);
        const std::uint8_t expected = file[static_cast<std::size_t>(e.offset)];
        const std::string file_name = path("out/" + std::string(e.file));
        // Palettes unpack to .gpl text and pictures to indexed PNGs, so each kind is read back
        // with its own parser.
        if (std::string(e.file).ends_with(".gpl")) {
            const auto text = read_bytes(file_name);
            std::array<std::uint8_t, 768> palette{};
            std::string error;
            ASSERT_TRUE(data_tool::parse_gpl(std::string(text.begin(), text.end()), file_name, &palette, &error))
                << error;
            // The .gpl keeps the stored byte itself: blue of entry 255 is palette[3 * 255 + 2] =
            // palette[767].
            EXPECT_EQ(palette[static_cast<std::size_t>(3 * e.x + e.y)], expected);
            // A count of exactly one shows the marker went nowhere else in the file, so a region
            // shifted by one byte fails here.
            EXPECT_EQ(std::count(palette.begin(), palette.end(), expected), 1);
        } else {
            indexed_image image;
            std::string error;
            ASSERT_TRUE(read_indexed_png(file_name, &image, &error)) << error;
            // Pixels are row-major: (319, 99) in a 320-wide picture is index 99 * 320 + 319 =
            // 31999.
            EXPECT_EQ(image.pixels[static_cast<std::size_t>(e.y * image.width + e.x)], expected);
            EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), expected), 1);
        }
    }

    // Packing the unpacked folder must rebuild the marked file byte for byte, zeros included.
    ASSERT_EQ(run({"pack", path("out"), path("again.dat")}), 0) << err_.str();
    EXPECT_EQ(read_bytes(path("again.dat")), file);
}

TEST_F(ShowDataToolTest, UnpackThenPackGivesBackTheSameBytes) {
    struct source {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    for (const source& s : {source{"stand-in", make_standin_data()}, source{"random bytes", random_data_file(1996)}}) {
        SCOPED_TRACE(s.name);
        // Unpack refuses a folder that is not empty unless forced, so the second source needs the
        // first one's folder gone.
        fs::remove_all(path("out"));
        write_bytes(path("in.dat"), s.bytes);
        ASSERT_EQ(run({"unpack", path("in.dat"), path("out")}), 0) << err_.str();
        ASSERT_EQ(run({"pack", path("out"), path("back.dat")}), 0) << err_.str();
        EXPECT_EQ(read_bytes(path("back.dat")), s.bytes);
    }
}

TEST_F(ShowDataToolTest, UnpackShowsEachPictureUnderItsOwnPalette) {
    // Each picture's PNG palette is the one it is shown with: fixed palettes for slide-ins,
    // banners and animation frames, and palettes stored in the data for the water, still and smear
    // pictures.
    auto data = random_data_file(7);
    write_bytes(path("in.dat"), data);
    ASSERT_EQ(run({"unpack", path("in.dat"), path("out")}), 0) << err_.str();
    struct palette_case {
        const char* file;
        int entry;
        rgb8 expected;
    };
    // Builds the expected colour of a stored palette entry by passing each byte through
    // stored_component and then expand_component.
    auto stored = [&data](std::int32_t palette, int entry) {
        auto widen = [](std::uint8_t b) { return expand_component(stored_component(b)); };
        const std::uint8_t* p = data.data() + palette + 3 * entry;
        return rgb8{widen(p[0]), widen(p[1]), widen(p[2])};
    };
    // The fixed cases check known entries, for example ramp entry 130, stored as (1, 1, 63), which
    // widens to (4, 4, 255).
    for (const palette_case& c : {
             palette_case{"03-slide-in-2.png", 130, {4, 4, 255}},  // ramp: (1, 1, 63)
             palette_case{"06-banner-3.png", 255, {255, 255, 255}},
             palette_case{"17-still-banner-2.png", 2, {0, 0, 4}},
             palette_case{"07-animation-frame-1.png", 136, {0, 0, 0}},  // fire: black up to 136
             palette_case{"12-animation-frame-6.png", 177, {255, 4, 0}},
             palette_case{"13-water-picture.png", 200, stored(water_palette_offset, 200)},
             palette_case{"16-still-picture.png", 17, stored(still_picture_palette_offset, 17)},
             palette_case{"18-smear-picture.png", 255, stored(smear_palette_offset, 255)},
             palette_case{"19-smear-palette.png", 3, stored(smear_palette_offset, 3)},
         }) {
        SCOPED_TRACE(c.file);
        indexed_image image;
        std::string error;
        ASSERT_TRUE(read_indexed_png(path("out/" + std::string(c.file)), &image, &error)) << error;
        EXPECT_EQ(image.palette[static_cast<std::size_t>(c.entry)], c.expected);
    }
}

// One way of spoiling a file in an unpacked folder, and the text pack's error must contain.
struct pack_fault {
    const char* what;
    const char* file;     // the region file that is spoiled
    // Cases 1 and 2 below write 320x100 pictures, the size the fixture buffers below are meant
    // for.
    int spoil;            // 0: delete it, 1: a picture of the wrong size, 2: an RGB picture, 3: a short palette
    const char* message;  // part of the error
};

TEST_F(ShowDataToolTest, PackRefusesSpoiledFoldersNamingTheFile) {
    write_bytes(path("in.dat"), random_data_file(3));
    ASSERT_EQ(run({"unpack", path("in.dat"), path("clean")}), 0) << err_.str();
    // Zero-filled buffers are enough, since only the size and kind of each written PNG matter
    // here.
    const std::uint8_t pixels[320 * 100] = {};
    const std::uint8_t rgb[320 * 200 * 3] = {};
    for (const pack_fault& f :
         {pack_fault{"missing banner", "05-banner-2.png", 0, "missing"},
          pack_fault{"water picture of banner size", "13-water-picture.png", 1, "is 320x100"},
          pack_fault{"animation frame without a palette", "07-animation-frame-1.png", 2, "not an indexed"},
          pack_fault{"palette of 255 colours", "19-smear-palette.gpl", 3, "exactly 256"}}) {
        SCOPED_TRACE(f.what);
        fs::remove_all(path("spoiled"));
        // Each fault gets a fresh copy of the clean folder, so exactly one file is wrong per case.
        fs::copy(path("clean"), path("spoiled"));
        const std::string target = path("spoiled/" + std::string(f.file));
        std::string error;
        switch (f.spoil) {
            case 0: fs::remove(target); break;
            // The water picture replaced by a 320x100 picture; the error is expected to report "is
            // 320x100".
            case 1: ASSERT_TRUE(write_indexed_png(target, 320, 100, pixels, {}, &error)) << error; break;
            // An RGB PNG has no palette, which pack must reject as "not an indexed" picture.
            case 2: ASSERT_TRUE(write_rgb_png(target, 320, 100, rgb, &error)) << error; break;
            case 3: {
                std::ostringstream gpl;
                gpl << "GIMP Palette\nName: short\n";
                // 255 lines give one entry fewer than the 256 a palette needs.
                for (int e = 0; e < 255; ++e) gpl << "1 2 3\n";
                std::ofstream(target) << gpl.str();
                break;
            }
        }
        // A failed pack exits 1, names the spoiled file, says what is wrong and leaves no output
        // file at all.
        EXPECT_EQ(run({"pack", path("spoiled"), path("out.dat")}), 1);
        EXPECT_NE(err_.str().find(target), std::string::npos) << err_.str();
        EXPECT_NE(err_.str().find(f.message), std::string::npos) << err_.str();
        EXPECT_FALSE(fs::exists(path("out.dat"))) << "no data file from a spoiled folder";
    }
}

// A failed pack aimed at its own input file must not touch that file; rebuilding the seed 5 bytes
// gives the expected contents.
TEST_F(ShowDataToolTest, PackLeavesAnExistingFileAloneWhenItFails) {
    write_bytes(path("in.dat"), random_data_file(5));
    ASSERT_EQ(run({"unpack", path("in.dat"), path("out")}), 0) << err_.str();
    fs::remove(path("out/18-smear-picture.png"));
    EXPECT_EQ(run({"pack", path("out"), path("in.dat")}), 1);
    EXPECT_EQ(read_bytes(path("in.dat")), random_data_file(5));
}

// The line of an info report that describes the named region.
std::string line_of(const std::string& report, const std::string& region) {
    // The two spaces on each side keep "still picture" from matching the line for "still picture
    // palette".
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
        if (line.find("  " + region + "  ") != std::string::npos) return line;
    // The placeholder contains none of the texts looked for, so a missing line fails the find
    // instead of matching by accident.
    return "(no line for " + region + ")";
}

struct region_says {
    const char* region;
    const char* text;
};

struct size_case {
    std::int64_t size;
    int status;
    std::vector<const char*> says;       // in the report on standard output
    std::vector<region_says> rows;       // in the report's line for a region
    std::vector<const char*> complains;  // on standard error
};

TEST_F(ShowDataToolTest, InfoChecksTheSizeAndSaysWhichRegionsAreHit) {
    const auto standin = make_standin_data();
    // Sizes 594304 - 500000 = 94304 bytes short leave the second still banner with 3232 of its
    // 32000 bytes, so it starts at 496768; a zero-byte file has all 20 regions missing.
    for (const size_case& c : {
             size_case{show_data_size,
                       0,
                       {"size ok"},
                       {{"animation frame 6", "keeps to 0 and 137..255"},
                        {"still picture palette", "entry 0 (0,0,0) black"},
                        {"first banner", "index-0 background"}},
                       {}},
             size_case{show_data_size + 100,
                       0,
                       {"100 extra bytes beyond 594304 are ignored"},
                       {{"smear palette", "entry 0"}},
                       {}},
             size_case{500000,
                       1,
                       {"TRUNCATED: 94304 bytes short"},
                       {{"second still banner", "INCOMPLETE: only 3232 of 32000 bytes"},
                        {"smear picture", "MISSING"},
                        {"still picture palette", "MISSING"},
                        {"still picture", "non-zero pixels"}},
                       {"truncated by 94304 bytes", "1 region incomplete, 3 regions missing"}},
             size_case{
                 0, 1, {"TRUNCATED: 594304 bytes short"}, {{"slide-in picture 0", "MISSING"}}, {"20 regions missing"}},
         }) {
        SCOPED_TRACE(c.size);
        std::vector<std::uint8_t> bytes(standin);
        bytes.resize(static_cast<std::size_t>(c.size), 0);
        write_bytes(path("file.dat"), bytes);
        EXPECT_EQ(run({"info", path("file.dat")}), c.status);
        for (const char* s : c.says) EXPECT_NE(out_.str().find(s), std::string::npos) << s << "\n" << out_.str();
        for (const region_says& r : c.rows)
            EXPECT_NE(line_of(out_.str(), r.region).find(r.text), std::string::npos)
                << r.region << ": " << r.text << "\n"
                << out_.str();
        for (const char* s : c.complains) EXPECT_NE(err_.str().find(s), std::string::npos) << s << "\n" << err_.str();
        // When info fails, its error must name the file it read.
        if (c.status != 0) {
            EXPECT_NE(err_.str().find(path("file.dat")), std::string::npos);
        }
    }
}

TEST_F(ShowDataToolTest, InfoPointsOutPicturesThatBreakTheirPaletteConventions) {
    auto bytes = make_standin_data();
    // A stray dark index in animation frame 3, a banner with no transparent
    // background, a black stored palette.
    bytes[static_cast<std::size_t>(animation_frame_offset(3) + 1000)] = 50;
    // Filling the banner with 200 leaves no index-0 pixel to serve as a transparent background.
    std::fill(bytes.begin() + second_banner, bytes.begin() + second_banner + band_picture_size, 200);
    // Every smear palette byte set to 3, which the report must call all black on screen.
    std::fill(bytes.begin() + smear_palette_offset, bytes.begin() + smear_palette_offset + stored_palette_size, 3);
    write_bytes(path("odd.dat"), bytes);
    // Broken conventions are reported on standard output but do not make info fail.
    EXPECT_EQ(run({"info", path("odd.dat")}), 0);
    const std::string report = out_.str();
    EXPECT_NE(line_of(report, "animation frame 3").find("1 pixels in 1..136 (black under the fire palette)"),
              std::string::npos)
        << report;
    EXPECT_NE(line_of(report, "animation frame 2").find("keeps to 0 and 137..255"), std::string::npos) << report;
    EXPECT_NE(line_of(report, "second banner").find("no index-0 background"), std::string::npos) << report;
    EXPECT_NE(line_of(report, "smear palette").find("ALL BLACK on screen"), std::string::npos) << report;
    // The untouched water palette must not be flagged, so the check is not just matching every
    // palette.
    EXPECT_EQ(line_of(report, "water palette").find("ALL BLACK"), std::string::npos) << report;
}

TEST_F(ShowDataToolTest, StandinWritesTheDataFileIntoANewFolder) {
    // "new/run" does not exist yet, so standin must create nested folders.
    const std::string dir = path("new/run");
    const int status = run({"standin", dir});
    EXPECT_EQ(read_bytes(dir + "/" + show_data_file_name), make_standin_data());
    // The music module is optional; when present it must begin with the 17-character text
    // "Extended Module: " that starts an XM file.
    if (status == 0) {
        const auto module = read_bytes(dir + "/" + show_module_file_name);
        ASSERT_GE(module.size(), 17u);
        EXPECT_EQ(std::string(module.begin(), module.begin() + 17), "Extended Module: ");
    } else {
        // A build without the music generator says so.
        EXPECT_EQ(status, 1);
        EXPECT_NE(err_.str().find("standin_music"), std::string::npos) << err_.str();
    }
    // Nothing but our files: no temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == show_data_file_name || name == show_module_file_name) << name;
    }
}

// CRC-32 of PNG chunks (the ISO-HDLC polynomial), bit by bit.
std::uint32_t png_crc(const std::vector<std::uint8_t>& bytes) {
    // Starts from all ones and inverts at the end, as the PNG CRC-32 does; checked below against
    // the known IEND CRC 0xae426082.
    std::uint32_t c = 0xffffffffU;
    for (std::uint8_t b : bytes) {
        c ^= b;
        // 0U - (c & 1U) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320U & (0U - (c & 1U)));
    }
    return c ^ 0xffffffffU;
}

void put_be32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    // PNG stores lengths and CRCs big-endian, so the most significant byte goes first.
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>* png, const char* type, const std::vector<std::uint8_t>& data) {
    // The CRC covers the type and the data but not the length, so the chunk is built apart before
    // being appended.
    std::vector<std::uint8_t> chunk(type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    png->insert(png->end(), chunk.begin(), chunk.end());
    put_be32(png, png_crc(chunk));
}

// A small indexed PNG whose header says width x height: correct CRCs, one
// palette entry and a token of picture data. A reader that believes the
// header takes the memory for the whole picture before it finds out.
std::vector<std::uint8_t> png_claiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(&header, width);
    put_be32(&header, height);
    // Colour type 3 is indexed colour with a PLTE chunk, matching the single black entry written
    // next.
    header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, adaptive filters, no interlace
    put_chunk(&png, "IHDR", header);
    put_chunk(&png, "PLTE", {0, 0, 0});
    put_chunk(&png, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    put_chunk(&png, "IEND", {});
    return png;
}

// Pack's error comes from comparing the claimed size with the required 160x100 for slide-in
// picture 0.
TEST_F(ShowDataToolTest, APictureClaimingAHugeSizeIsRefusedFromItsHeader) {
    EXPECT_EQ(png_crc({'I', 'E', 'N', 'D'}), 0xae426082U);  // the CRC every PNG ends with
    write_bytes(path("in.dat"), random_data_file(9));
    ASSERT_EQ(run({"unpack", path("in.dat"), path("folder")}), 0) << err_.str();
    const std::string huge = path("folder/01-slide-in-0.png");
    write_bytes(huge, png_claiming(1000000, 1000000));
    EXPECT_EQ(run({"pack", path("folder"), path("out.dat")}), 1);
    EXPECT_NE(err_.str().find(huge + ": picture is 1000000x1000000, the slide-in picture 0 must be 160x100"),
              std::string::npos)
        << err_.str();
    // As with every failed pack, no output file may appear.
    EXPECT_FALSE(fs::exists(path("out.dat")));
    // The readers themselves refuse it before decoding.
    indexed_image image;
    std::string error;
    // read_indexed_png must refuse from the header alone, before reserving memory for a million by
    // a million pixels.
    EXPECT_FALSE(read_indexed_png(huge, &image, &error));
    EXPECT_NE(error.find(huge + ": the header gives a picture of 1000000x1000000 pixels, more than"), std::string::npos)
        << error;
}

TEST_F(ShowDataToolTest, InfoAndUnpackReadNoMoreThanTheLayoutNeeds) {
    // /dev/zero never ends: reading all of it would never finish.
    EXPECT_EQ(run({"info", "/dev/zero"}), 0) << err_.str();
    EXPECT_NE(out_.str().find("/dev/zero: more than 594304 bytes: size ok, the bytes beyond 594304 are ignored"),
              std::string::npos)
        << out_.str();
    // All-zero bytes make the smear picture report as EMPTY.
    EXPECT_NE(line_of(out_.str(), "smear picture").find("EMPTY"), std::string::npos) << out_.str();
    EXPECT_EQ(run({"unpack", "/dev/zero", path("zeros")}), 0) << err_.str();
    // Unpack succeeds but warns on standard error about the bytes it did not read.
    EXPECT_NE(err_.str().find("/dev/zero: the bytes beyond 594304 are not part of the layout"), std::string::npos)
        << err_.str();
    // Packing the unpacked zeros gives a file of exactly show_data_size zero bytes, with nothing
    // from beyond the layout.
    EXPECT_EQ(run({"pack", path("zeros"), path("zeros.dat")}), 0) << err_.str();
    EXPECT_EQ(read_bytes(path("zeros.dat")), std::vector<std::uint8_t>(static_cast<std::size_t>(show_data_size), 0));
}

TEST_F(ShowDataToolTest, UnpackOverwritesAFolderThatIsNotEmptyOnlyWhenForced) {
    write_bytes(path("in.dat"), random_data_file(11));
    fs::create_directories(path("empty"));
    fs::create_directories(path("edited"));
    const std::vector<std::uint8_t> edit = {'m', 'y', ' ', 'w', 'o', 'r', 'k'};
    struct unpack_case {
        const char* folder;
        bool force;
        int status;
        bool edit_kept;
    };
    // Order matters: the refused "edited" case runs before the forced one, which then overwrites
    // the same folder.
    for (const unpack_case& c : {unpack_case{"new", false, 0, false}, unpack_case{"empty", false, 0, false},
                                 unpack_case{"edited", false, 1, true}, unpack_case{"edited", true, 0, false}}) {
        SCOPED_TRACE(std::string(c.folder) + (c.force ? " --force" : ""));
        const std::string edited = path(std::string(c.folder) + "/13-water-picture.png");
        // The edit is the only file in "edited", standing in for work the user made there.
        if (std::string(c.folder) == "edited") write_bytes(edited, edit);
        std::vector<std::string> args = {"unpack", path("in.dat"), path(c.folder)};
        // --force goes directly after the command name.
        if (c.force) args.insert(args.begin() + 1, "--force");
        EXPECT_EQ(run(args), c.status);
        // In the new and empty folders this path is the unpacked water picture, so it cannot equal
        // the edit.
        EXPECT_EQ(read_bytes(edited) == edit, c.edit_kept);
        if (c.status != 0) {
            EXPECT_NE(err_.str().find(path(c.folder) + ": the folder is not empty"), std::string::npos) << err_.str();
            EXPECT_NE(err_.str().find("--force"), std::string::npos) << err_.str();
            // A refused unpack writes nothing: the folder still holds just the one edited file.
            EXPECT_EQ(std::distance(fs::directory_iterator(path(c.folder)), fs::directory_iterator{}), 1);
        }
    }
}

TEST_F(ShowDataToolTest, PackWritesOnlyARegularFileOrANewOne) {
    write_bytes(path("in.dat"), random_data_file(13));
    ASSERT_EQ(run({"unpack", path("in.dat"), path("folder")}), 0) << err_.str();
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
    write_bytes(path("precious"), precious);
    // The link points at a file whose contents must survive, so following the link would be caught
    // by the check at the end.
    ASSERT_EQ(::symlink(path("precious").c_str(), path("link.dat").c_str()), 0);
    // Opening a pipe for writing blocks until a reader appears, so this case also guards against
    // pack hanging.
    ASSERT_EQ(::mkfifo(path("pipe.dat").c_str(), 0600), 0);
    fs::create_directories(path("folder.dat"));
    // An existing regular file, which pack may overwrite.
    write_bytes(path("old.dat"), precious);
    struct target_case {
        const char* name;
        int status;
        const char* message;
    };
    for (const target_case& c :
         {target_case{"link.dat", 1, "is a symbolic link"}, target_case{"pipe.dat", 1, "is a pipe"},
          target_case{"folder.dat", 1, "is a folder"}, target_case{"new.dat", 0, ""}, target_case{"old.dat", 0, ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run({"pack", path("folder"), path(c.name)}), c.status) << err_.str();
        // For successful cases the message is empty, and find("") returns 0, so this check always
        // passes for them.
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        if (c.status == 0) {
            // Both the new file and the overwritten one must hold exactly the packed seed 13
            // bytes.
            EXPECT_EQ(read_bytes(path(c.name)), random_data_file(13));
        }
    }
    // The file behind the link, the link itself and the pipe all stay as they were after every
    // case.
    EXPECT_EQ(read_bytes(path("precious")), precious);
    EXPECT_TRUE(fs::is_symlink(path("link.dat")));
    EXPECT_TRUE(fs::is_fifo(path("pipe.dat")));
}

struct usage_case {
    std::vector<std::string> args;
    int status;
    const char* message;
};

TEST_F(ShowDataToolTest, CommandLineMistakesAreUsageErrors) {
    // Status 2 marks usage mistakes, including an empty name; status 1 marks a well-formed command
    // that failed on a missing file or folder.
    for (const usage_case& c :
         {usage_case{{}, 2, "no command"}, usage_case{{"unzip", "a", "b"}, 2, "unknown command 'unzip'"},
          usage_case{{"unpack", "a"}, 2, "takes 2 arguments, got 1"},
          usage_case{{"info"}, 2, "takes 1 argument, got 0"}, usage_case{{"info", ""}, 2, "empty file or folder name"},
          usage_case{{"info", "/no/such/salvek.dat"}, 1, "/no/such/salvek.dat: cannot open"},
          usage_case{{"pack", "/no/such/folder", "x.dat"}, 1, "/no/such/folder: no such folder"}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        // Usage text must appear for status 2 and only then, never for status 1.
        EXPECT_EQ(err_.str().find("Usage:") != std::string::npos, c.status == 2) << err_.str();
    }
    // help is not an error: it prints the usage to standard output, exits 0 and writes nothing to
    // standard error.
    EXPECT_EQ(run({"help"}), 0);
    EXPECT_NE(out_.str().find("show-data unpack [--force] FILE DIR"), std::string::npos);
    EXPECT_TRUE(err_.str().empty());
}

}  // namespace
