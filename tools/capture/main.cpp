// show-capture: the show on a virtual clock, recorded.
#include <csignal>
#include <string>
#include <vector>

#include "tools/capture/capture_run.h"

int main(int argc, char** argv) {
    // A dead ffmpeg shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return capture::capture_main(std::vector<std::string>(argv + 1, argv + argc));
}
