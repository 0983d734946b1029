// show-capture: the show on a virtual clock, recorded.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/capture_run.h"
#ifdef SHOW_CAPTURE_HEADLESS
#include "tools/capture/headless_build.h"
#endif

int main(int argc, char** argv) {
    // A dead ffmpeg shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    capture::options o;
    std::string error;
    if (!capture::parse(args, &o, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        return capture::usage_status;
    }
#ifdef SHOW_CAPTURE_HEADLESS
    if (!capture::headless_build_accepts(&o, &error)) {
        std::fprintf(stderr, "show-capture: %s\n", error.c_str());
        return capture::usage_status;
    }
#endif
    if (o.help) {
        std::fputs(capture::usage_text(), stdout);
        return 0;
    }
    return capture::run_capture(o).status;
}
