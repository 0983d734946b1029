#include "show/run_show.h"

#include "scenes/water_fields.h"
#include "scenes/zoom_trails.h"
#include "show/music_clock.h"
#include "show/show_data.h"
#include "show/show_main.h"

namespace platform {

namespace {
// Everything a fresh process would start with.
void reset_show_state() {
    reset_music_clock();
    release_show_data();
    reset_zoom_trails();
    reset_water_fields();
}
}  // namespace

int run_show(backend& b, int argc) {
    reset_show_state();
    install(&b);
    int status;
    try {
        status = show_main(argc);
    } catch (const show_exit& e) {
        status = e.status;
    }
    install(nullptr);
    return status;
}

}  // namespace platform
