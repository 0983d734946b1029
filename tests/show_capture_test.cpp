// show-capture: its options, and what it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/virtual_backend.h"
#include "tests/support/captured_output.h"
#include "tests/support/show_fixture.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/ffmpeg_process.h"
#include "tools/capture/frame_scaler.h"
#include "tools/png/png_io.h"

namespace {

namespace fs = std::filesystem;

// The helper expects parsing to succeed and reports the parser's error text if it does not. It
// still returns whatever was parsed.
capture::options parsed(const std::vector<std::string>& args) {
    capture::options o;
    std::string error;
    EXPECT_TRUE(capture::parse(args, &o, &error)) << error;
    return o;
}

// A bare --at value is a retrace and an s suffix means seconds. --from 7:0 is a music position,
// while --to 99.5 is seconds. --pace unlimited is stored as 0, and --fail status:21:100 splits
// into operation, code and count.
TEST(CaptureOptions, ReadsEveryOption) {
    const auto o = parsed({"--data",       "d",           "--frames",  "f",
                           "--at",         "840,12.5s",   "--wav",     "a.wav",
                           "--log",        "t.txt",       "--hashes",  "h.txt",
                           "--out",        "v.mkv",       "--codec",   "ffv1",
                           "--fps",        "60",          "--scale",   "5",
                           "--aspect",     "--from",      "7:0",       "--to",
                           "99.5",         "--pace",      "unlimited", "--max-seconds",
                           "100",          "--show-args", "1",         "--no-sound-card",
                           "--menu",       "fail:40",     "--fail",    "status:21:100",
                           "--no-progress"});
    EXPECT_EQ(o.data_dir, "d");
    EXPECT_EQ(o.frames_dir, "f");
    EXPECT_EQ(o.hashes_path, "h.txt");
    ASSERT_EQ(o.at.size(), 2u);
    EXPECT_FALSE(o.at[0].is_time);
    EXPECT_EQ(o.at[0].retrace, 840);
    EXPECT_TRUE(o.at[1].is_time);
    EXPECT_DOUBLE_EQ(o.at[1].seconds, 12.5);
    // --codec ffv1 leaves the x264 flag off.
    EXPECT_FALSE(o.video_x264);
    EXPECT_FALSE(o.fps_native);
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.scale, 5);
    // Giving --scale sets the view scale too.
    EXPECT_EQ(o.view_scale, 5);
    EXPECT_TRUE(o.aspect);
    ASSERT_TRUE(o.from && o.from->is_music);
    EXPECT_EQ(o.from->position, 7);
    ASSERT_TRUE(o.to && !o.to->is_music);
    EXPECT_DOUBLE_EQ(o.to->seconds, 99.5);
    EXPECT_EQ(o.pace, 0);
    EXPECT_EQ(o.max_seconds, 100);
    EXPECT_EQ(o.show_arguments, 1);
    EXPECT_FALSE(o.sound_card_present);
    EXPECT_EQ(o.menu, platform::menu_answer::fail);
    EXPECT_EQ(o.menu_error, 40);
    ASSERT_EQ(o.faults.size(), 1u);
    EXPECT_EQ(o.faults[0].op, platform::kit_op::status);
    EXPECT_EQ(o.faults[0].code, 21);
    EXPECT_EQ(o.faults[0].after, 100);
    EXPECT_EQ(o.progress, 0);
}

// Each row gives the arguments and the options they must produce. With nothing given, the scale is
// 1 but --at views are made at 4. --for-sharing with an .mp4 --out raises the scale to 5, turns on
// aspect and uses 60 fps unless --fps native is given. Explicit options override these defaults.
TEST(CaptureOptions, DefaultsFollowTheOptionsGiven) {
    struct row {
        std::vector<std::string> args;
        int scale, view_scale;
        bool aspect, fps_native;
        int fps;
    };
    const std::vector<row> rows = {
        {{}, 1, 4, false, true, 60},
        {{"--scale", "1"}, 1, 1, false, true, 60},  // --at views at 320x240
        {{"--scale", "3", "--aspect"}, 3, 3, true, true, 60},
        {{"--out", "a.mp4", "--for-sharing"}, 5, 4, true, false, 60},
        {{"--out", "a.mp4", "--for-sharing", "--scale", "2", "--no-aspect", "--fps", "30"}, 2, 2, false, false, 30},
        {{"--for-sharing", "--fps", "native", "--out", "a.mp4"}, 5, 4, true, true, 60},
    };
    for (const row& r : rows) {
        const auto o = parsed(r.args);
        // The last argument labels each row, or "(none)" for the empty row.
        SCOPED_TRACE(r.args.empty() ? "(none)" : r.args.back());
        EXPECT_EQ(o.scale, r.scale);
        EXPECT_EQ(o.view_scale, r.view_scale);
        EXPECT_EQ(o.aspect, r.aspect);
        EXPECT_EQ(o.fps_native, r.fps_native);
        // The fps value is compared only when the frame rate is not native.
        if (!r.fps_native) {
            EXPECT_EQ(o.fps, r.fps);
        }
    }
}

TEST(FrameScaler, MakesSharpBlocksAndFourToThree) {
    // Only the red byte of each pixel is set: x + y truncated to 8 bits.
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    for (int i = 0; i < 320 * 200; ++i)
        rgb[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(i % 320 + i / 320);
    // With scale 5 and aspect, each pixel becomes 5 wide and 6 high, giving 1600 x 1200, which is
    // 4:3 from 320 x 200.
    capture::frame_scaler s(5, true);
    ASSERT_EQ(s.width(), 1600);
    ASSERT_EQ(s.height(), 1200);
    std::vector<std::uint8_t> out(1600u * 1200u * 3u);
    s.scale(rgb.data(), out.data());
    // Pixel (x, y) becomes the 5 x 6 block at (5x, 6y).
    for (int y : {0, 1, 100, 199})
        for (int x : {0, 7, 319})
            for (int dy = 0; dy < 6; ++dy)
                for (int dx = 0; dx < 5; ++dx)
                    ASSERT_EQ(
                        out[(static_cast<std::size_t>(6 * y + dy) * 1600 + static_cast<std::size_t>(5 * x + dx)) * 3],
                        rgb[static_cast<std::size_t>(3 * (320 * y + x))]);
}

class CaptureRun : public ::testing::Test {
protected:
    // The show directory is built once for the whole suite and kept in a heap string freed in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        dir_ = new std::string(
            fixture::show_dir("capture_data", fixture::marked_data(), fixture::song(fixture::fast_song())));
    }
    static void TearDownTestSuite() { delete dir_; }

    // The run helper fills in the data directory and turns off progress output for every run.
    capture::capture_result run(capture::options o) {
        o.data_dir = *dir_;
        o.progress = 0;
        return capture::run_capture(o);
    }
    static std::string* dir_;
};
std::string* CaptureRun::dir_ = nullptr;

TEST_F(CaptureRun, WritesFramesMusicAndTimelineTheSameOnEveryRun) {
    std::vector<std::string> outputs;
    std::vector<std::int64_t> frame_counts;
    for (int run_no = 0; run_no < 2; ++run_no) {
        // Each run writes into its own fresh directory so the two sets of outputs can be compared
        // byte for byte.
        const std::string out = fixture::fresh_dir("capture_twice_" + std::to_string(run_no));
        capture::options o;
        o.frames_dir = out + "/frames";
        o.wav_path = out + "/music.wav";
        o.log_path = out + "/timeline.txt";
        // Each --at entry is {is_time, retrace, seconds}. Here they are retrace 250 and 3.0
        // seconds.
        o.at = {{false, 250, 0}, {true, 0, 3.0}};
        o.at_dir = out + "/at";
        // The fields are {is_music, seconds, …}: a stop 4.0 seconds into the show.
        o.to = capture::show_point{false, 4.0, 0, 0};  // a few hundred PNGs are enough
        const auto r = run(o);
        ASSERT_EQ(r.status, 0);
        outputs.push_back(out);
        frame_counts.push_back(r.frames);

        // One PNG for every retrace of the show, numbered by retrace.
        std::int64_t pngs = 0;
        // Only .png entries are counted.
        for (const auto& f : fs::directory_iterator(out + "/frames")) pngs += f.path().extension() == ".png";
        EXPECT_EQ(pngs, r.frames);
        // The music lasts as long as the frames: 4 s is retrace 281 (4 * 70.086 = 280.3).
        EXPECT_EQ(r.frames, 281);
        // The WAV file is a 44-byte header plus 4 bytes per audio frame.
        EXPECT_EQ(fs::file_size(out + "/music.wav"), 44 + 4 * r.audio_frames);
        // Audio runs at 48 samples a millisecond up to the start of retrace 281. The retrace start
        // is nanoseconds divided by 1000 to get microseconds, then times 48 and divided by 1000.
        EXPECT_EQ(r.audio_frames, static_cast<std::uint64_t>(platform::retrace_start_ns(281) / 1000 * 48 / 1000));
        // 3.0 s is within retrace 210 (210 / 70.086 = 2.996 s).
        EXPECT_TRUE(fs::exists(out + "/at/at-000210.png"));
        EXPECT_TRUE(fs::exists(out + "/at/at-000250-view.png"));
    }
    EXPECT_EQ(frame_counts[0], frame_counts[1]);
    // Every output, including the first and last frame, must be identical across the two runs.
    for (const char* f : {"/music.wav", "/timeline.txt", "/frames/frame-000000.png", "/frames/frame-000280.png",
                          "/at/at-000250.png", "/at/at-000250-view.png"})
        EXPECT_EQ(fixture::read_bytes(outputs[0] + f), fixture::read_bytes(outputs[1] + f)) << f;
}

TEST_F(CaptureRun, TimelineGivesTheFrameEachEventIsFirstOnScreenIn) {
    const std::string out = fixture::fresh_dir("capture_timeline");
    capture::options o;
    o.log_path = out + "/timeline.txt";
    const auto r = run(o);
    ASSERT_EQ(r.status, 0);
    // Frames of every retrace that began before the show ended, and no other.
    EXPECT_LE(platform::retrace_start_ns(r.frames - 1), r.show_ns);
    EXPECT_GT(platform::retrace_start_ns(r.frames), r.show_ns);
    std::ifstream lines(o.log_path);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "call\tname\tevent\tretrace\tseconds\tposition\trow");
    int count = 0;
    std::int64_t last_retrace = -1;
    while (std::getline(lines, line)) {
        const int call = count / 2 + 1;
        EXPECT_EQ(line.rfind(std::to_string(call) + "\t", 0), 0u) << line;
        EXPECT_NE(line.find(count % 2 == 0 ? "\tbegin\t" : "\tend\t"), std::string::npos) << line;
        std::istringstream fields(line);
        std::string number, name, event, retrace, seconds;
        std::getline(fields, number, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, event, '\t');
        std::getline(fields, retrace, '\t');
        std::getline(fields, seconds, '\t');
        const std::int64_t n = std::stoll(retrace);
        // Seconds are printed to the microsecond. They are rounded to microseconds, then scaled to
        // nanoseconds.
        const auto t = static_cast<std::int64_t>(std::llround(std::stod(seconds) * 1e6)) * 1000;
        // The first retrace that begins at or after the event (times are
        // printed to the microsecond), or the last frame for what happens
        // after the last frame began.
        if (n == r.frames - 1 && platform::retrace_start_ns(n) < t - 1000) {
            EXPECT_GT(platform::retrace_start_ns(n + 1), r.show_ns) << line;
        } else {
            // Otherwise the frame starts at or after the event (allowing 1 µs of rounding), and
            // the frame before it starts earlier.
            EXPECT_GE(platform::retrace_start_ns(n), t - 1000) << line;
            if (n > 0) {
                EXPECT_LT(platform::retrace_start_ns(n - 1), t) << line;
            }
        }
        EXPECT_LT(n, r.frames) << "a frame that exists: " << line;
        // Retraces never go back from one line to the next.
        EXPECT_GE(n, last_retrace) << line;
        // The show draws its first picture at its very start: frame 0.
        if (count == 0) {
            EXPECT_EQ(n, 0) << line;
        }
        last_retrace = n;
        ++count;
    }
    // 52 lines are 26 calls of begin and end.
    EXPECT_EQ(count, 52);
    // The end of the last call is in the last frame.
    EXPECT_EQ(last_retrace, r.frames - 1);
}

// The raw picture stays 320 x 200. The view follows the scale: 4 when none is given, and 6/5
// taller for 4:3, so scale 1 gives 320 x 240.
TEST_F(CaptureRun, AtFramesAreTheIndexedPictureAndItsFourToThreeView) {
    struct row {
        int scale;  // 0: not given
        int width, height;
    };
    for (const row& size : {row{0, 1280, 960}, row{1, 320, 240}, row{2, 640, 480}, row{5, 1600, 1200}}) {
        SCOPED_TRACE(size.scale);
        const std::string out = fixture::fresh_dir("capture_at_" + std::to_string(size.scale));
        // Parsing through capture::parse rather than the run helper lets the parser's own scale
        // default apply when --scale is absent.
        std::vector<std::string> args = {"--data", *dir_, "--no-progress", "--at", "100", "--at-dir", out, "--to", "2"};
        if (size.scale) args.insert(args.end(), {"--scale", std::to_string(size.scale)});
        capture::options o;
        std::string error;
        ASSERT_TRUE(capture::parse(args, &o, &error)) << error;
        ASSERT_EQ(capture::run_capture(o).status, 0);
        indexed_image raw;
        ASSERT_TRUE(read_indexed_png(out + "/at-000100.png", &raw, &error)) << error;
        EXPECT_EQ(raw.width, 320);
        EXPECT_EQ(raw.height, 200);
        rgb_image view;
        ASSERT_TRUE(read_rgb_png(out + "/at-000100-view.png", &view, &error)) << error;
        ASSERT_EQ(view.width, size.width);
        ASSERT_EQ(view.height, size.height);
        // The view is the raw picture through its palette: compare one pixel
        // from the middle of the slide-in band.
        const int x = 300, y = 100, s = size.width / 320;
        const rgb8 c = raw.palette[raw.pixels[static_cast<std::size_t>(320 * y + x)]];
        const std::size_t at =
            (static_cast<std::size_t>(y * size.height / 200 + s / 2) * static_cast<std::size_t>(size.width) +
             static_cast<std::size_t>(s * x + s / 2)) *
            3;
        EXPECT_EQ(view.rgb[at], c.r);
        EXPECT_EQ(view.rgb[at + 1], c.g);
        EXPECT_EQ(view.rgb[at + 2], c.b);
    }
}

// FNV-1a 64 written out again here, so the test does not trust the
// capture's own hashing.
std::uint64_t fnv1a_64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    // XOR comes before multiply for each byte, which is what makes it the 1a variant.
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
    return h;
}

TEST_F(CaptureRun, FrameHashesCoverEveryFrameAndMatchTheAtPictures) {
    EXPECT_EQ(fnv1a_64({'a'}), 0xaf63dc4c8601ec8cULL);  // the published test vector
    const std::string out = fixture::fresh_dir("capture_hashes");
    capture::options o;
    o.hashes_path = out + "/hashes.txt";
    // The three --at frames let the test recompute their hashes from the PNGs.
    o.at = {{false, 0, 0}, {false, 100, 0}, {false, 250, 0}};
    o.at_dir = out;
    o.to = capture::show_point{false, 4.0, 0, 0};
    const auto r = run(o);
    ASSERT_EQ(r.status, 0);

    std::ifstream lines(o.hashes_path);
    std::string line;
    std::map<std::int64_t, std::string> by_retrace;
    std::int64_t expected_retrace = 0;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(std::stoll(line.substr(0, tab)), expected_retrace++) << "one line per frame, in order";
        // Each hash is exactly 16 hex digits after the tab.
        EXPECT_EQ(line.size() - tab - 1, 16u) << line;
        by_retrace[std::stoll(line.substr(0, tab))] = line.substr(tab + 1);
    }
    EXPECT_EQ(expected_retrace, r.frames);

    for (std::int64_t n : {0, 100, 250}) {
        indexed_image raw;
        std::string error;
        char name[32];
        std::snprintf(name, sizeof name, "/at-%06lld.png", static_cast<long long>(n));
        ASSERT_TRUE(read_indexed_png(out + name, &raw, &error)) << error;
        // The hashed bytes are the indexed pixels followed by the palette's RGB triplets, rebuilt
        // here from the --at PNG.
        std::vector<std::uint8_t> bytes = raw.pixels;
        for (const rgb8& c : raw.palette) bytes.insert(bytes.end(), {c.r, c.g, c.b});
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a_64(bytes)));
        EXPECT_EQ(by_retrace[n], hex) << "frame " << n;
    }
    // Two different frames must hash differently, so the hash depends on the picture.
    EXPECT_NE(by_retrace[100], by_retrace[250]);
}

TEST_F(CaptureRun, PassesOnTheShowsOwnFailure) {
    capture::options o;
    // The play operation fails with kit_device_busy at once (after 0). The show's message goes to
    // standard output and the run ends with status 255.
    o.faults = {{platform::kit_op::play, kit_device_busy, 0}};
    captured_output out(STDOUT_FILENO);
    const auto r = run(o);
    EXPECT_EQ(out.text(), "MIDAS error: Device is busy\n");
    EXPECT_EQ(r.status, 255);
}

// Runs the whole program on these arguments; its status and what it wrote
// on standard error.
std::pair<int, std::string> run_program(const std::vector<std::string>& args) {
    // Standard error is captured only for the call to capture_main.
    captured_output err(STDERR_FILENO);
    const int status = capture::capture_main(args);
    return {status, err.text()};
}

TEST_F(CaptureRun, MistakesEndWithTheirStatusAndAMessage) {
    const std::string out = fixture::fresh_dir("capture_mistakes");
    const std::string data = *dir_ + "/salvek.dat", module = *dir_ + "/rof-dabb.xm";
    // A symbolic link to the module and a hard link to the data file let the rows check that
    // outputs naming an input by another path are refused.
    ASSERT_EQ(::symlink(module.c_str(), (out + "/song-link.xm").c_str()), 0);
    ASSERT_EQ(::link(data.c_str(), (out + "/data-link.dat").c_str()), 0);
    struct row {
        std::vector<std::string> args;
        int status;
        std::string message;  // a part of it
    };
    // Argument mistakes end with status 2, a show that cannot start with 1, and an output that
    // cannot be written with 4. Each message only has to contain the given text.
    const std::vector<row> rows = {
        // Read from the command line alone.
        {{"--frames"}, 2, "--frames needs a directory"},
        {{"--at", "12x"}, 2, "'12x'"},
        {{"--at", "-3"}, 2, "'-3'"},
        {{"--at", "1e7s"}, 2, "'1e7s'"},
        {{"--at", "100000001"}, 2, "'100000001'"},
        {{"--fps", "0"}, 2, "'0'"},
        {{"--fps", "fast"}, 2, "'fast'"},
        {{"--codec", "mpeg2"}, 2, "'mpeg2'"},
        {{"--scale", "9"}, 2, "'9'"},
        {{"--scale", "0"}, 2, "'0'"},
        {{"--from", "a:b"}, 2, "'a:b'"},
        {{"--from", "1e10"}, 2, "'1e10'"},
        {{"--to", "-1"}, 2, "'-1'"},
        {{"--to", "1e10"}, 2, "'1e10'"},
        {{"--to", "256:0"}, 2, "'256:0'"},
        {{"--to", "0"}, 2, "--to must lie after the start"},
        {{"--from", "20", "--to", "10"}, 2, "--to must lie after --from"},
        {{"--from", "7:0", "--to", "5:0"}, 2, "--to must lie after --from"},
        {{"--from", "7:10", "--to", "7:10"}, 2, "--to must lie after --from"},
        {{"--pace", "0"}, 2, "from 0.1 to 100000"},
        {{"--pace", "-5"}, 2, "'-5'"},
        {{"--pace", "1e-10"}, 2, "'1e-10'"},
        {{"--pace", "1e6"}, 2, "'1e6'"},
        {{"--max-seconds", "nan"}, 2, "'nan'"},
        {{"--max-seconds", "2e6"}, 2, "'2e6'"},
        {{"--menu", "maybe"}, 2, "'maybe'"},
        {{"--menu", "fail:99"}, 2, "'fail:99'"},
        {{"--fail", "dance"}, 2, "'dance'"},
        {{"--fail", "init:0"}, 2, "'init:0'"},
        {{"--fail", "init:48"}, 2, "'init:48'"},
        {{"--for-sharing"}, 2, "give --out FILE.mp4 too"},
        {{"--out", out + "/v.mp4", "--for-sharing", "--codec", "x264"}, 2, "--codec is for the lossless video"},
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        // Found out by running the show.
        {{"--from", "99:0", "--wav", out + "/a.wav"},
         2,
         "the show never reaches --from 99:0; the show's last frame is"},
        {{"--at", "5,99999"}, 2, "--at: frame 99999 does not exist; the show's last frame is"},
        {{"--at", "999999.9s"}, 2, "--at: frame 70086295 does not exist"},
        {{"--at", "1000", "--to", "3"}, 2, "--at: frame 1000 lies outside the recorded frames 0 to 210"},
        {{"--from", "1:0", "--to", "0.5"}, 2, "--to 0.5 comes before --from 1:0 in the show"},
        // Outputs that name an input, however spelt, or each other.
        {{"--wav", data}, 2, "--wav " + data + ": that is the show's data file"},
        {{"--log", *dir_ + "/./rof-dabb.xm"}, 2, "that is the show's music module"},
        {{"--hashes", out + "/song-link.xm"}, 2, "that is the show's music module"},
        {{"--out", out + "/data-link.dat"}, 2, "that is the show's data file"},
        {{"--wav", out + "/same", "--log", out + "/../capture_mistakes/same"}, 2, "--wav and --log both name"},
        // The show's own failures and outputs that cannot be written.
        {{"--data", out + "/nowhere", "--wav", out + "/a.wav"}, 1, ""},
        {{"--wav", out + "/no-folder/music.wav"}, 4, out + "/no-folder/music.wav"},
    };
    // The inputs are read first so that the end of the test can confirm no row altered them.
    const auto data_before = fixture::read_bytes(data), module_before = fixture::read_bytes(module);
    for (const row& r : rows) {
        std::vector<std::string> args = {"--data", *dir_, "--no-progress"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        SCOPED_TRACE(testing::PrintToString(r.args));
        // The show's standard output is captured and then discarded by text().
        captured_output quiet(STDOUT_FILENO);  // the show's own lines are not the subject here
        const auto [status, message] = run_program(args);
        quiet.text();
        EXPECT_EQ(status, r.status);
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
        // Every message is exactly one line.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
    // No output was left behind, and the inputs are whole.
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(out)) left.push_back(f.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the two links made above may remain in the directory.
    EXPECT_EQ(left, (std::vector<std::string>{"data-link.dat", "song-link.xm"}));
    EXPECT_EQ(fixture::read_bytes(data), data_before);
    EXPECT_EQ(fixture::read_bytes(module), module_before);
}

TEST_F(CaptureRun, AFailedRunLeavesExistingFilesUntouchedAndNothingElse) {
    const bool video = !capture::find_ffmpeg().empty();
    struct row {
        std::vector<std::string> args;
        int status;
    };
    // These rows fail in different ways: a missing data directory (1), an injected play fault
    // (255), the time limit (3), and a frame that does not exist (2).
    const std::vector<row> rows = {
        {{"--data", "/nonexistent"}, 1},
        {{"--fail", "play:5"}, 255},
        {{"--max-seconds", "0.5"}, 3},
        {{"--at", "10,99999"}, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        const std::string out = fixture::fresh_dir("capture_failed_run");
        fs::create_directories(out + "/frames");
        std::vector<std::string> outputs = {"/music.wav", "/timeline.txt", "/hashes.txt", "/frames/frame-000010.png"};
        if (video) outputs.push_back("/show.mkv");
        // Each output already exists holding "keep". A failing run must leave these bytes as they
        // are and add no other file.
        for (const std::string& f : outputs) fixture::write_bytes(out + f, {'k', 'e', 'e', 'p'});
        std::vector<std::string> args = {"--data",
                                         *dir_,
                                         "--no-progress",
                                         "--wav",
                                         out + "/music.wav",
                                         "--log",
                                         out + "/timeline.txt",
                                         "--hashes",
                                         out + "/hashes.txt",
                                         "--at-dir",
                                         out + "/shots/new",
                                         "--frames",
                                         out + "/frames",
                                         "--to",
                                         "1"};
        // A plain --at 10 is added unless the row gives its own --at.
        if (r.args[0] != "--at") args.insert(args.end(), {"--at", "10"});
        if (video) args.insert(args.end(), {"--out", out + "/show.mkv"});
        args.insert(args.end(), r.args.begin(), r.args.end());
        captured_output quiet(STDOUT_FILENO);  // the show's own lines are not the subject here
        const auto [status, message] = run_program(args);
        quiet.text();
        EXPECT_EQ(status, r.status) << message;
        std::vector<std::string> left;
        for (const auto& f : fs::recursive_directory_iterator(out))
            if (f.is_regular_file()) left.push_back(f.path().string().substr(out.size()));
        std::sort(left.begin(), left.end());
        std::sort(outputs.begin(), outputs.end());
        EXPECT_EQ(left, outputs);
        for (const std::string& f : outputs)
            EXPECT_EQ(fixture::read_bytes(out + f), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'})) << f;
        EXPECT_FALSE(fs::exists(out + "/shots")) << "nor a folder made for them";
    }
}

// Runs ffprobe on a file and returns what it prints.
std::string probe(const std::string& path, const std::string& stream, const std::string& entries) {
    // The path is single-quoted inside a shell command, and values are printed one per line
    // without keys.
    const std::string cmd = "ffprobe -v error -count_packets -select_streams " + stream + " -show_entries " + entries +
                            " -of default=noprint_wrappers=1:nokey=1 '" + path + "'";
    // The pipe is closed by pclose when p goes out of scope. If popen fails, p is null and the
    // result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string text;
    char buffer[256];
    while (p && fgets(buffer, sizeof buffer, p.get())) text += buffer;
    return text;
}

TEST_F(CaptureRun, VideoIsLosslessAndTheSameOnEveryRun) {
    if (capture::find_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    // Both the ffv1 and the x264 codec are run twice and compared byte for byte.
    for (const bool x264 : {false, true}) {
        SCOPED_TRACE(x264 ? "x264" : "ffv1");
        std::vector<std::vector<std::uint8_t>> videos;
        capture::capture_result last;
        std::string path;
        for (int i = 0; i < 2; ++i) {
            const std::string out = fixture::fresh_dir("capture_video_" + std::to_string(x264) + std::to_string(i));
            capture::options o;
            o.video_path = out + "/show.mkv";
            o.video_x264 = x264;
            o.from = capture::show_point{false, 5.0, 0, 0};
            o.to = capture::show_point{false, 8.0, 0, 0};
            o.at = {{false, 420, 0}};
            o.at_dir = out;
            last = run(o);
            ASSERT_EQ(last.status, 0);
            videos.push_back(fixture::read_bytes(o.video_path));
            path = o.video_path;
        }
        EXPECT_EQ(videos[0], videos[1]);
        // 5 s to 8 s: retraces 351..560 (5 * 70.086 = 350.4, 8 * 70.086 = 560.7).
        EXPECT_EQ(last.frames, 210);
        EXPECT_EQ(probe(path, "v:0", "stream=nb_read_packets"), "210\n");
        // The audio lasts as long as the video, to within one frame.
        const double video_samples = 210 * 48000 / platform::retrace_rate_hz;
        EXPECT_NEAR(static_cast<double>(last.audio_frames), video_samples, 48000 / 70.0);
        // Lossless: the frame at retrace 420 decodes to the --at picture exactly.
        const std::string dir = fs::path(path).parent_path().string();
        const std::string decoded = dir + "/decoded.png";
        // Output frame 69 is retrace 420, because the video starts at retrace 351.
        const std::string cmd =
            "ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\,69)' -frames:v 1 '" + decoded + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        rgb_image a;
        std::string error;
        ASSERT_TRUE(read_rgb_png(decoded, &a, &error)) << error;
        indexed_image raw;
        ASSERT_TRUE(read_indexed_png(dir + "/at-000420.png", &raw, &error)) << error;
        ASSERT_EQ(a.width, 320);
        // Every pixel is compared, since the video has to be lossless.
        for (int i = 0; i < 320 * 200; ++i) {
            const rgb8 c = raw.palette[raw.pixels[static_cast<std::size_t>(i)]];
            ASSERT_EQ(a.rgb[static_cast<std::size_t>(3 * i)], c.r) << i;
            ASSERT_EQ(a.rgb[static_cast<std::size_t>(3 * i + 1)], c.g) << i;
            ASSERT_EQ(a.rgb[static_cast<std::size_t>(3 * i + 2)], c.b) << i;
        }
    }
}

TEST_F(CaptureRun, VideoAtNFramesASecondPicksTheFrameOnScreenAndLastsAsLongAsItsMusic) {
    if (capture::find_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    struct row {
        int fps;
        double from, to;
        std::int64_t frames;
        const char* probed;
    };
    // 5 s to 8 s starts at retrace 351 (5.008 s): frames at k / 60 s up to
    // 8 s, k = 0..179. From the start to 3 s at one frame a second: 0, 1, 2.
    for (const row& r : {row{60, 5.0, 8.0, 180, "640\n480\n60/1\n"}, row{1, 0.0, 3.0, 3, "640\n480\n1/1\n"}}) {
        SCOPED_TRACE(r.fps);
        const std::string out = fixture::fresh_dir("capture_video_fps");
        capture::options o;
        o.video_path = out + "/show.mkv";
        o.wav_path = out + "/music.wav";
        o.fps_native = false;
        o.fps = r.fps;
        o.scale = 2;
        o.aspect = true;
        // --from is set only for a non-zero start, so the second row runs from the show's
        // beginning.
        if (r.from > 0) o.from = capture::show_point{false, r.from, 0, 0};
        o.to = capture::show_point{false, r.to, 0, 0};
        const auto c = run(o);
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(c.frames, r.frames);
        // The music ends where the last frame does, to the sample.
        EXPECT_EQ(c.audio_frames, static_cast<std::uint64_t>(r.frames * 48000 / r.fps));
        EXPECT_EQ(fs::file_size(o.wav_path), 44 + 4 * c.audio_frames);
        EXPECT_EQ(probe(o.video_path, "v:0", "stream=width,height,r_frame_rate"), r.probed);
        EXPECT_EQ(probe(o.video_path, "a:0", "stream=nb_read_packets").empty(), false);
    }
}

// How far apart two RGB pictures of one size are: the mean difference of a
// colour component, and the share of components more than 16 apart.
std::pair<double, double> difference(const rgb_image& a, const rgb_image& b) {
    // sum totals the absolute component differences and far counts those above 16. Both are
    // divided by the number of components.
    long long sum = 0, far = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const int d = std::abs(int{a.rgb[i]} - int{b.rgb[i]});
        sum += d;
        far += d > 16;
    }
    const auto n = static_cast<double>(a.rgb.size());
    return {static_cast<double>(sum) / n, static_cast<double>(far) / n};
}

TEST_F(CaptureRun, VideoForSharingIsH264InMp4AndLooksLikeTheView) {
    if (capture::find_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    std::vector<std::vector<std::uint8_t>> videos;
    std::string path, dir;
    for (int i = 0; i < 2; ++i) {
        dir = fixture::fresh_dir("capture_sharing_" + std::to_string(i));
        path = dir + "/show.mp4";
        // Frame 420 begins at 5.993 s: output frame 15 of a video from 5.75 s.
        const auto [status, message] =
            run_program({"--data", *dir_, "--no-progress", "--out", path, "--for-sharing", "--from", "5.75", "--to",
                         "6.5", "--at", "420", "--scale", "5", "--at-dir", dir});
        ASSERT_EQ(status, 0) << message;
        videos.push_back(fixture::read_bytes(path));
    }
    EXPECT_EQ(videos[0], videos[1]) << "two runs, the same bytes";
    EXPECT_NE(probe(path, "v:0", "format=format_name").find("mp4"), std::string::npos);
    EXPECT_EQ(probe(path, "v:0", "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,color_space"),
              "h264\nHigh\n1600\n1200\nyuv420p\nbt709\n60/1\n");
    EXPECT_EQ(probe(path, "a:0", "stream=codec_name,sample_rate,channels"), "aac\n48000\n2\n");
    // 0.75 s at 60 frames a second.
    EXPECT_EQ(probe(path, "v:0", "stream=nb_read_packets"), "45\n");

    const std::string decoded = dir + "/decoded.png";
    const std::string cmd =
        "ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\,15)' -frames:v 1 '" + decoded + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    rgb_image frame, view;
    std::string error;
    ASSERT_TRUE(read_rgb_png(decoded, &frame, &error)) << error;
    ASSERT_TRUE(read_rgb_png(dir + "/at-000420-view.png", &view, &error)) << error;
    ASSERT_EQ(frame.width, view.width);
    ASSERT_EQ(frame.height, view.height);
    // Lossy, but close: on average within 2.5 of 255 per colour component,
    // and 99% of them within 16; the rest lie where a saturated colour meets
    // another, whose colour 4:2:0 keeps at half the resolution.
    const auto [mean, far] = difference(frame, view);
    EXPECT_LT(mean, 2.5);
    EXPECT_LT(far, 0.01);
    // The measured values are printed so that their margin can be seen in the test log.
    std::printf("decoded frame against the view: mean %.3f, %.4f more than 16 apart\n", mean, far);
}

}  // namespace
