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

// A line of the timing log for a refresh that put a new picture on screen.
bool new_picture(const std::string& line) {
    if (line.rfind("F ", 0) != 0) return false;
    std::istringstream in(line.substr(2));
    double host_ms, heard_ms;
    long retrace;
    int fresh = 0;
    in >> host_ms >> heard_ms >> retrace >> fresh;
    return fresh == 1;
}

struct outcome {
    int status;
    std::string out, err;
};

outcome run_live(const std::string& dir, int argc, live_settings settings = quiet_settings()) {
    captured_output out(STDOUT_FILENO), err(STDERR_FILENO);
    int status;
    {
        live_backend backend(settings);
        backend.set_data_dir(dir);
        status = run_show(backend, argc);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return {status, out.text(), err.text()};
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
        // Wait until the log, written as the show goes, has 31 refreshes
        // that put a new picture on screen, then close the window.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < give_up) {
            std::ifstream so_far(log);
            std::string l;
            int r = 0;
            while (std::getline(so_far, l)) r += new_picture(l);
            if (r > 30) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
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
    // The show was under way: pictures came, and the music was heard.
    std::ifstream in(log);
    std::string line;
    int pictures = 0;
    double heard_ms = 0;
    while (std::getline(in, line)) {
        pictures += new_picture(line);
        if (line.rfind("F ", 0) == 0) heard_ms = std::stod(line.substr(line.find(' ', 2) + 1));
    }
    EXPECT_GT(pictures, 30);
    EXPECT_GT(heard_ms, 300);
}

TEST(LiveBackend, UnlimitedPacePlaysTheWholeShowToItsEnd) {
    // No pacing at all: the show's busy waits poll as often as its clock
    // allows, and the player still plays it in real time to the end, with
    // one line of the log a refresh however busy the show is.
    // A short song: positions of 49 rows of 19.6 ms.
    xm::simple_song s = fixture::show_length_song();
    s.rows = 49;
    s.speed = 2;
    s.tempo = 255;
    const std::string dir = fixture::show_dir("live_unlimited_log", fixture::marked_data(), fixture::song(s));
    const std::string log = dir + "/timing.log";
    live_settings settings = quiet_settings();
    settings.headless = true;
    settings.pace = 0;
    settings.timing_log = log;
    const int threads_before = thread_count();
    const outcome o = run_live(dir, 1, settings);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(thread_count(), threads_before);
    std::ifstream in(log);
    std::string line;
    long refresh_lines = 0;
    double run_ms = 0, show_ms = 0, silent = -1, pictures = 0, underruns = -1;
    auto value = [&line](const char* key, double* v) {
        const std::string k = std::string("S ") + key + " ";
        if (line.rfind(k, 0) == 0) *v = std::stod(line.substr(k.size()));
    };
    while (std::getline(in, line)) {
        refresh_lines += line.rfind("F ", 0) == 0;
        value("run_ms", &run_ms);
        value("show_ms", &show_ms);
        value("audio_silent", &silent);
        value("pictures", &pictures);
        value("underruns", &underruns);
    }
    std::printf("unlimited pace: %.1f s of show in %.1f s, %ld refreshes, %.0f pictures\n", show_ms / 1000,
                run_ms / 1000, refresh_lines, pictures);
    EXPECT_GT(show_ms, 20000) << "the whole show ran";
    EXPECT_GE(run_ms, show_ms) << "in real time, the music heard to its end";
    EXPECT_EQ(silent, 1);
    // Whether the machine computes 5000 passes a second of show as fast as
    // they are heard is the machine's affair (a sanitizer build does not):
    // the music then runs dry now and then, and the show still ends.
    EXPECT_GE(underruns, 0) << "the summary counts them";
    EXPECT_GT(pictures, show_ms / 1000 * 10);
    EXPECT_LT(static_cast<double>(refresh_lines), run_ms / 1000 * 200) << "a line a refresh, not a line a poll";
}

}  // namespace
