// The live back end as the show program runs it, where no display and no
// sound card exist: the ways the show ends early must leave no thread
// running, the right status and the right line.
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/thread_count.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/live/live_backend.h"
#include "show/run_show.h"
#include "tests/support/show_fixture.h"

namespace {

using platform::live::live_backend;
using platform::live::live_settings;

// Standard input from /dev/null for as long as it lives.
class stdin_from_null {
public:
    stdin_from_null() : saved_(dup(STDIN_FILENO)) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
    }
    ~stdin_from_null() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

std::string show_folder(const char* name) {
    return fixture::show_dir(name, fixture::marked_data(), fixture::song(fixture::show_length_song()));
}

live_settings quiet_settings() {
    live_settings s;
    s.audio_device = "none";  // the silent output: no sound card needed
    return s;
}

struct outcome {
    int status;
    std::string out, err;
};

outcome run_live(const std::string& dir, int argc, live_settings settings = quiet_settings()) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status;
    {
        live_backend backend(settings);
        backend.set_data_dir(dir);
        status = platform::run_show(backend, argc);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    outcome o{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return o;
}

// Without a display the show ends with one line saying which display could
// not be opened (or that the video driver shows nothing) and naming
// show-capture, before anything else can fail: also when the sound menu
// has no terminal to run on.
TEST(LiveBackend, WithoutADisplayTheShowSaysWhichAndNamesShowCapture) {
    const std::string dir = show_folder("live_no_display");
    const std::string advice = "; show-capture renders the show to a video without a display\n";
    const struct {
        const char* what;
        const char* display;  // DISPLAY, nullptr: unset
        const char* driver;   // SDL_VIDEODRIVER, nullptr: unset
        std::string line;
    } cases[] = {
        {"no desktop", nullptr, nullptr,
         "show: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" + advice},
        // No X server answers at this number.
        {"an X server that is not running", ":4711", nullptr, "show: cannot open the display :4711" + advice},
        {"the dummy video driver", nullptr, "dummy",
         "show: SDL_VIDEODRIVER=dummy shows no picture (SHOW_HEADLESS=1 plays the show without one on purpose)" +
             advice},
        {"the offscreen video driver", ":4711", "offscreen",
         "show: SDL_VIDEODRIVER=offscreen shows no picture (SHOW_HEADLESS=1 plays the show without one on "
         "purpose)" +
             advice},
    };
    for (const auto& c : cases) {
        scoped_env display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", nullptr),
            video("SDL_VIDEODRIVER", c.driver);
        // With a silent output asked for (no menu), and with the menu on no
        // terminal, which would otherwise end the show first.
        for (const int argc : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + (argc == 1 ? "" : ", menu without a terminal"));
            stdin_from_null no_terminal;
            const int threads_before = thread_count();
            const outcome o = run_live(dir, argc);
            EXPECT_EQ(o.status, platform::live::no_display_status);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, c.line);
            EXPECT_EQ(thread_count(), threads_before);
            EXPECT_EQ(SDL_WasInit(0), 0u);
        }
    }
}

TEST(LiveBackend, MenuWithoutATerminalIsAKitErrorBeforeAnythingOpens) {
    // A display is there (a window nobody sees, asked for on purpose): the
    // menu's own failure is what ends the show.
    const std::string dir = show_folder("live_menu_no_terminal");
    stdin_from_null no_terminal;
    live_settings settings = quiet_settings();
    settings.headless = true;
    const outcome o = run_live(dir, 2, settings);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.out, "MIDAS error: Unsupported function used\n");
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST(LiveBackend, ClosingTheWindowEndsTheShowCleanly) {
    // A window nobody sees (SDL's offscreen video driver, asked for on
    // purpose) stands in for a desktop; the silent output for the sound
    // card. SDL's own software renderer on the window's memory keeps Mesa
    // (and its leaks at exit, which the sanitizer build would report) out
    // of the test.
    const std::string dir = show_folder("live_window_closed");
    scoped_env video("SDL_VIDEODRIVER", nullptr);
    scoped_env renderer("SDL_RENDER_DRIVER", "software");
    scoped_env framebuffer("SDL_FRAMEBUFFER_ACCELERATION", "0");
    const std::string log = dir + "/timing.log";
    live_settings settings = quiet_settings();
    settings.timing_log = log;
    settings.headless = true;
    const int threads_before = thread_count();
    std::atomic<bool> done{false};
    std::thread user([&] {
        // Wait for the window, give the music time to start, then close it.
        while (!done && !SDL_WasInit(SDL_INIT_VIDEO)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        if (!done) SDL_PushEvent(&quit);
    });
    const outcome o = run_live(dir, 1, settings);
    done = true;
    user.join();
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    // The show was under way: it waited for retraces, and the music played.
    std::ifstream in(log);
    std::string line;
    int retraces = 0;
    double audio_buffers = 0;
    while (std::getline(in, line)) {
        retraces += line.rfind("R ", 0) == 0;
        if (line.rfind("S audio_buffers ", 0) == 0) audio_buffers = std::stod(line.substr(16));
    }
    EXPECT_GT(retraces, 30);
    EXPECT_GT(audio_buffers, 10);
}

}  // namespace
