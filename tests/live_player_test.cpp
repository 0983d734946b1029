// The window plays the verified show: every picture it puts on screen is
// the one show-capture gives for that retrace, and the sound card gets
// show-capture's samples, bit for bit. SDL's "disk" driver stands in for
// the sound card and its offscreen driver for the desktop; the window is
// closed after some seconds, as a user would.
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/live/live_backend.h"
#include "show/run_show.h"
#include "tests/support/captured_output.h"
#include "tests/support/show_fixture.h"

namespace {

using platform::live::live_backend;
using platform::live::live_settings;

std::map<std::int64_t, std::string> hash_lines(const std::string& path) {
    std::map<std::int64_t, std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines[std::stoll(line)] = line;
    return lines;
}

// The 16-bit samples of a WAV file as show-capture writes it (a 44-byte
// header, then the PCM).
std::vector<std::int16_t> wav_samples(const std::string& path) {
    const std::vector<std::uint8_t> bytes = fixture::read_bytes(path);
    std::vector<std::int16_t> s(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    return s;
}

struct window_case {
    const char* what;
    std::string dir;
    bool vsync;
};

void plays_the_captured_show(const window_case& c, double seconds) {
    SCOPED_TRACE(c.what);
    const std::string out = fixture::fresh_dir(std::string("live_player_") + (c.vsync ? "vsync" : "retraces"));
    const std::string frames = out + "/frames.txt", audio = out + "/audio.raw";
    scoped_env video("SDL_VIDEODRIVER", nullptr), renderer("SDL_RENDER_DRIVER", "software"),
        framebuffer("SDL_FRAMEBUFFER_ACCELERATION", "0"), driver("SDL_AUDIODRIVER", "disk"),
        file("SDL_DISKAUDIOFILE", audio.c_str());
    live_settings settings;
    settings.headless = true;
    settings.vsync = c.vsync;
    settings.frame_log = frames;
    int status;
    std::string err;
    {
        std::atomic<bool> done{false};
        std::thread user([&] {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
            while (!done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            if (!done) SDL_PushEvent(&quit);
        });
        captured_output error_text(STDERR_FILENO);
        {
            live_backend backend(settings);
            backend.set_data_dir(c.dir);
            status = run_show(backend, 1);
        }
        done = true;
        user.join();
        err = error_text.text();
    }
    ASSERT_EQ(status, 0) << err;

    const std::string capture = std::string(SHOW_BINARY_DIR) + "/bin/show-capture --no-progress --data '" + c.dir +
                                "' --hashes '" + out + "/capture.txt' --wav '" + out + "/capture.wav'";
    ASSERT_EQ(std::system(capture.c_str()), 0) << capture;

    // Every picture put on screen is the captured frame of its retrace.
    const auto captured = hash_lines(out + "/capture.txt");
    std::ifstream shown(frames);
    std::string line;
    long pictures = 0, wrong = 0;
    std::int64_t last = -1;
    while (std::getline(shown, line)) {
        ++pictures;
        const std::int64_t retrace = std::stoll(line);
        EXPECT_GT(retrace, last) << "pictures come in the order of their retraces";
        last = retrace;
        const auto it = captured.find(retrace);
        if (it == captured.end() || it->second != line) {
            if (++wrong <= 5)
                ADD_FAILURE() << "shown " << line << ", captured " << (it == captured.end() ? "nothing" : it->second);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(pictures, static_cast<long>(seconds * 15)) << "pictures came all along";

    // The samples the sound card got, after the silence before the music,
    // are the captured ones from the start, up to where the window closed.
    const std::vector<std::int16_t> pcm = wav_samples(out + "/capture.wav");
    const std::vector<std::uint8_t> raw = fixture::read_bytes(audio);
    std::vector<std::int16_t> played(raw.size() / 2);
    std::memcpy(played.data(), raw.data(), played.size() * 2);
    const auto first_sound = [](const std::vector<std::int16_t>& v) {
        return static_cast<std::size_t>(std::find_if(v.begin(), v.end(), [](std::int16_t x) { return x != 0; }) -
                                        v.begin());
    };
    const std::size_t in_pcm = first_sound(pcm), in_played = first_sound(played);
    ASSERT_GE(in_played, in_pcm);
    const std::size_t start = (in_played - in_pcm) & ~std::size_t{1};  // whole stereo frames
    const std::size_t n = played.size() - start;
    EXPECT_GT(n, static_cast<std::size_t>(seconds / 2 * 48000 * 2)) << "the music played all along";
    ASSERT_LE(n, pcm.size());
    EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(start), played.end(), pcm.begin()))
        << "the sound card got the captured samples";
}

TEST(LivePlayer, TheWindowShowsAndPlaysExactlyTheCapturedShow) {
    // The stand-ins at the display's refresh, and another module and data
    // file at the show's own retraces.
    plays_the_captured_show({"the stand-ins, vsync", std::string(SHOW_BINARY_DIR) + "/run", true}, 12);
    plays_the_captured_show(
        {"a second module, the show's retraces",
         fixture::show_dir("live_player_second", fixture::marked_data(), fixture::song(fixture::show_length_song())),
         false},
        8);
}

}  // namespace
