// show-capture: its options, and what it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/virtual_backend.h"
#include "tests/support/show_fixture.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/ffmpeg_process.h"
#include "tools/capture/frame_scaler.h"
#include "tools/png/png_io.h"

namespace {

namespace fs = std::filesystem;

capture::options parsed(const std::vector<std::string>& args) {
    capture::options o;
    std::string error;
    EXPECT_TRUE(capture::parse(args, &o, &error)) << error;
    return o;
}

TEST(CaptureOptions, ReadsEveryOption) {
    const auto o = parsed({"--data", "d", "--frames", "f", "--at", "840,12.5s", "--wav", "a.wav", "--log", "t.txt", "--hashes", "h.txt",
                           "--out", "v.mkv", "--codec", "ffv1", "--fps", "60", "--scale", "5", "--aspect", "--from", "7:0", "--to",
                           "99.5", "--pace", "unlimited", "--max-seconds", "100", "--show-args", "1",
                           "--no-sound-card", "--menu", "fail:40", "--fail", "status:21:100", "--no-progress"});
    EXPECT_EQ(o.data_dir, "d");
    EXPECT_EQ(o.frames_dir, "f");
    EXPECT_EQ(o.hashes_path, "h.txt");
    ASSERT_EQ(o.at.size(), 2u);
    EXPECT_FALSE(o.at[0].is_time);
    EXPECT_EQ(o.at[0].retrace, 840);
    EXPECT_TRUE(o.at[1].is_time);
    EXPECT_DOUBLE_EQ(o.at[1].seconds, 12.5);
    EXPECT_FALSE(o.video_x264);
    EXPECT_FALSE(o.fps_native);
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.scale, 5);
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

TEST(CaptureOptions, RefusesMistakesWithAMessage) {
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"},          {"--at", "12x"},        {"--at", "-3"},        {"--fps", "0"},
        {"--fps", "fast"},     {"--codec", "mpeg2"},     {"--scale", "9"},       {"--scale", "0"},      {"--from", "a:b"},
        {"--to", "-1"},        {"--pace", "0"},        {"--pace", "-5"},      {"--max-seconds", "nan"},
        {"--menu", "maybe"},   {"--menu", "fail:99"},  {"--fail", "dance"},   {"--fail", "init:0"},
        {"--fail", "init:48"}, {"--from", "20", "--to", "10"},                {"--bogus"}};
    for (const auto& args : bad) {
        capture::options o;
        std::string error;
        EXPECT_FALSE(capture::parse(args, &o, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(FrameScaler, MakesSharpBlocksAndFourToThree) {
    std::vector<std::uint8_t> rgb(320 * 200 * 3);
    for (int i = 0; i < 320 * 200; ++i) rgb[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(i % 320 + i / 320);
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
                    ASSERT_EQ(out[(static_cast<std::size_t>(6 * y + dy) * 1600 + static_cast<std::size_t>(5 * x + dx)) * 3],
                              rgb[static_cast<std::size_t>(3 * (320 * y + x))]);
}

class CaptureRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(fixture::show_dir("capture_data", fixture::marked_data(), fixture::song(fixture::fast_song())));
    }
    static void TearDownTestSuite() { delete dir_; }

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
        const std::string out = fixture::fresh_dir("capture_twice_" + std::to_string(run_no));
        capture::options o;
        o.frames_dir = out + "/frames";
        o.wav_path = out + "/music.wav";
        o.log_path = out + "/timeline.txt";
        o.at = {{false, 250, 0}, {true, 0, 3.0}};
        o.at_dir = out + "/at";
        o.to = capture::show_point{false, 4.0, 0, 0};  // a few hundred PNGs are enough
        const auto r = run(o);
        ASSERT_EQ(r.status, 0);
        outputs.push_back(out);
        frame_counts.push_back(r.frames);

        // One PNG for every retrace of the show, numbered by retrace.
        std::int64_t pngs = 0;
        for (const auto& f : fs::directory_iterator(out + "/frames")) pngs += f.path().extension() == ".png";
        EXPECT_EQ(pngs, r.frames);
        // The music lasts as long as the frames: 4 s is retrace 281 (4 * 70.086 = 280.3).
        EXPECT_EQ(r.frames, 281);
        EXPECT_EQ(fs::file_size(out + "/music.wav"), 44 + 4 * r.audio_frames);
        EXPECT_EQ(r.audio_frames, static_cast<std::uint64_t>(platform::retrace_start_ns(281) / 1000 * 48 / 1000));
        // 3.0 s is within retrace 210 (210 / 70.086 = 2.996 s).
        EXPECT_TRUE(fs::exists(out + "/at/at-000210.png"));
        EXPECT_TRUE(fs::exists(out + "/at/at-000250-view.png"));
    }
    EXPECT_EQ(frame_counts[0], frame_counts[1]);
    for (const char* f : {"/music.wav", "/timeline.txt", "/frames/frame-000000.png", "/frames/frame-000280.png",
                          "/at/at-000250.png", "/at/at-000250-view.png"})
        EXPECT_EQ(fixture::read_bytes(outputs[0] + f), fixture::read_bytes(outputs[1] + f)) << f;
}

TEST_F(CaptureRun, TimelineHasBothEndsOfEveryCall) {
    const std::string out = fixture::fresh_dir("capture_timeline");
    capture::options o;
    o.log_path = out + "/timeline.txt";
    const auto r = run(o);
    ASSERT_EQ(r.status, 0);
    // Frames of every retrace that began before the show ended, and no other.
    EXPECT_LE(platform::retrace_start_ns(r.frames - 1), r.show_ns);
    EXPECT_GT(platform::retrace_start_ns(r.frames), r.show_ns);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(fixture::read_bytes(o.log_path).data()),
                                         fixture::read_bytes(o.log_path).size()));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "call\tname\tevent\tretrace\tseconds\tposition\trow");
    int count = 0;
    while (std::getline(lines, line)) {
        const int call = count / 2 + 1;
        EXPECT_EQ(line.rfind(std::to_string(call) + "\t", 0), 0u) << line;
        EXPECT_NE(line.find(count % 2 == 0 ? "\tbegin\t" : "\tend\t"), std::string::npos) << line;
        ++count;
    }
    EXPECT_EQ(count, 52);
}

TEST_F(CaptureRun, AtFramesAreTheIndexedPictureAndItsFourToThreeView) {
    const std::string out = fixture::fresh_dir("capture_at");
    capture::options o;
    o.at = {{false, 100, 0}};
    o.at_dir = out;
    ASSERT_EQ(run(o).status, 0);
    indexed_image raw;
    std::string error;
    ASSERT_TRUE(read_indexed_png(out + "/at-000100.png", &raw, &error)) << error;
    EXPECT_EQ(raw.width, 320);
    EXPECT_EQ(raw.height, 200);
    rgb_image view;
    ASSERT_TRUE(read_rgb_png(out + "/at-000100-view.png", &view, &error)) << error;
    EXPECT_EQ(view.width, 1280);
    EXPECT_EQ(view.height, 960);
    // The view is the raw picture through its palette: compare one pixel
    // from the middle of the slide-in band.
    const int x = 300, y = 100;
    const rgb8 c = raw.palette[raw.pixels[static_cast<std::size_t>(320 * y + x)]];
    const std::size_t at = (static_cast<std::size_t>(y * 960 / 200 + 2) * 1280 + static_cast<std::size_t>(4 * x + 1)) * 3;
    EXPECT_EQ(view.rgb[at], c.r);
    EXPECT_EQ(view.rgb[at + 1], c.g);
    EXPECT_EQ(view.rgb[at + 2], c.b);
}

// FNV-1a 64 written out again here, so the test does not trust the
// capture's own hashing.
std::uint64_t fnv1a_64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
    return h;
}

TEST_F(CaptureRun, FrameHashesCoverEveryFrameAndMatchTheAtPictures) {
    EXPECT_EQ(fnv1a_64({'a'}), 0xaf63dc4c8601ec8cULL);  // the published test vector
    const std::string out = fixture::fresh_dir("capture_hashes");
    capture::options o;
    o.hashes_path = out + "/hashes.txt";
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
        std::vector<std::uint8_t> bytes = raw.pixels;
        for (const rgb8& c : raw.palette) bytes.insert(bytes.end(), {c.r, c.g, c.b});
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a_64(bytes)));
        EXPECT_EQ(by_retrace[n], hex) << "frame " << n;
    }
    EXPECT_NE(by_retrace[100], by_retrace[250]);
}

TEST_F(CaptureRun, PassesOnTheShowsOwnFailure) {
    capture::options o;
    o.faults = {{platform::kit_op::play, kit_device_busy, 0}};
    testing::internal::CaptureStdout();
    const auto r = run(o);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MIDAS error: Device is busy\n");
    EXPECT_EQ(r.status, 255);
}

TEST_F(CaptureRun, UnwritableOutputIsItsOwnError) {
    capture::options o;
    o.wav_path = "/nonexistent-folder/music.wav";
    const auto r = run(o);
    EXPECT_EQ(r.status, capture::output_status);
}

// Runs ffprobe on a file and returns what it prints.
std::string probe(const std::string& path, const std::string& stream, const std::string& entries) {
    const std::string cmd = "ffprobe -v error -count_packets -select_streams " + stream + " -show_entries " + entries +
                            " -of default=noprint_wrappers=1:nokey=1 '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string text;
    char buffer[256];
    while (p && fgets(buffer, sizeof buffer, p.get())) text += buffer;
    return text;
}

TEST_F(CaptureRun, VideoIsLosslessAndTheSameOnEveryRun) {
    if (capture::find_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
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
        const std::string cmd = "ffmpeg -v error -y -i '" + path + "' -vf 'select=eq(n\\,69)' -frames:v 1 '" + decoded + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        rgb_image a;
        std::string error;
        ASSERT_TRUE(read_rgb_png(decoded, &a, &error)) << error;
        indexed_image raw;
        ASSERT_TRUE(read_indexed_png(dir + "/at-000420.png", &raw, &error)) << error;
        ASSERT_EQ(a.width, 320);
        for (int i = 0; i < 320 * 200; ++i) {
            const rgb8 c = raw.palette[raw.pixels[static_cast<std::size_t>(i)]];
            ASSERT_EQ(a.rgb[static_cast<std::size_t>(3 * i)], c.r) << i;
            ASSERT_EQ(a.rgb[static_cast<std::size_t>(3 * i + 1)], c.g) << i;
            ASSERT_EQ(a.rgb[static_cast<std::size_t>(3 * i + 2)], c.b) << i;
        }
    }
}

TEST_F(CaptureRun, VideoAtSixtyFramesPicksTheFrameOnScreenAndKeepsTheMusicExact) {
    if (capture::find_ffmpeg().empty()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string out = fixture::fresh_dir("capture_video_60");
    capture::options o;
    o.video_path = out + "/show.mkv";
    o.video_x264 = true;
    o.fps_native = false;
    o.fps = 60;
    o.scale = 2;
    o.aspect = true;
    o.from = capture::show_point{false, 5.0, 0, 0};
    o.to = capture::show_point{false, 8.0, 0, 0};
    const auto r = run(o);
    ASSERT_EQ(r.status, 0);
    // 210 retraces (2.996 s) from retrace 351 on: frames at k / 60 s for k = 0..179.
    EXPECT_EQ(r.frames, 180);
    // The music between the same two retraces, to the sample.
    auto due = [](std::int64_t t) { return static_cast<std::uint64_t>(t / 1000 * 48000 / 1000000); };
    EXPECT_EQ(r.audio_frames, due(platform::retrace_start_ns(561)) - due(platform::retrace_start_ns(351)));
    EXPECT_EQ(probe(o.video_path, "v:0", "stream=width,height,r_frame_rate"), "640\n480\n60/1\n");
}

}  // namespace
