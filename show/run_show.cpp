#include "show/run_show.h"

#include "scenes/water_fields.h"
#include "scenes/zoom_trails.h"
#include "show/music_clock.h"
#include "show/show_data.h"
#include "show/show_main.h"

namespace {
// Everything a fresh process would start with.
void reset_show_state() {
    reset_music_clock();
    release_show_data();
    reset_zoom_trails();
    reset_water_fields();
}

// The seam forwards to the back end for exactly as long as this lives.
class installed_backend {
public:
    explicit installed_backend(platform::backend& b) { platform::install(&b); }
    ~installed_backend() { platform::install(nullptr); }
    installed_backend(const installed_backend&) = delete;
    installed_backend& operator=(const installed_backend&) = delete;
};
}  // namespace

int run_show(platform::backend& b, int argc) {
    reset_show_state();
    const installed_backend installed(b);
    try {
        return show_main(argc);
    } catch (const platform::show_exit& e) {
        return e.status;
    }
}
