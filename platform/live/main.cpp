// The show program: the show in a window with the music on the sound card.
// Reads salvek.dat and rof-dabb.xm from the current directory. Any
// argument brings up the sound configuration menu; the arguments' text is
// never read. Presentation settings come from the environment (see
// platform/live/live_settings.h).
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/live/live_backend.h"
#include "show/run_show.h"

int main(int argc, char** /*argv*/) {
    std::string why;
    const auto settings = platform::live::read_settings([](const char* name) { return std::getenv(name); }, &why);
    if (!settings) {
        std::fprintf(stderr, "show: %s\n", why.c_str());
        return 2;
    }
    try {
        platform::live::live_backend backend(*settings);
        return run_show(backend, argc);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show: %s\n", e.what());
        return 1;
    }
}
