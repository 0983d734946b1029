// The show on a page. The page passes the show's arguments (one for the
// sound configuration menu) and its settings in the environment:
// SHOW_PACE (passes per second of the field scenes) and SHOW_NO_SOUND=1.
// The data files are in /show of the instance's file system.
#include <cstdlib>
#include <string>

#include "platform/web/web_backend.h"
#include "platform/web/web_imports.h"
#include "show/run_show.h"

namespace {
platform::web::web_settings read_settings() {
    platform::web::web_settings s;
    if (const char* pace = std::getenv("SHOW_PACE")) {
        const double p = std::atof(pace);
        if (p > 0 && p <= 100000) s.pace = p;
    }
    if (const char* no_sound = std::getenv("SHOW_NO_SOUND")) s.no_sound = std::string(no_sound) == "1";
    return s;
}
}  // namespace

int main(int argc, char** /*argv*/) {
    int status;
    {
        platform::web::web_backend backend(read_settings());
        backend.set_data_dir("/show");
        status = run_show(backend, argc);
        backend.finish();
    }
    web_show_end(status);
    return status;
}
