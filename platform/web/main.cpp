// The show on a page. The page passes the show's arguments (one for the
// sound configuration menu) and its settings in the environment:
// SHOW_PACE (passes per second of the field scenes) and SHOW_NO_SOUND=1.
// The data files are in /show of the instance's file system.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/live/live_settings.h"
#include "platform/web/web_backend.h"
#include "platform/web/web_imports.h"
#include "show/run_show.h"

namespace {
// The settings, read as the window reads its own; nothing on a bad value.
std::optional<platform::web::web_settings> read_settings() {
    platform::web::web_settings s;
    const char* pace_text = std::getenv("SHOW_PACE");
    const auto pace = platform::live::parse_pace(pace_text);
    if (!pace) {
        const std::string why = std::string("show: SHOW_PACE=\"") + pace_text +
                                "\": give passes per second (a positive number) or \"unlimited\"\n";
        web_console(why.c_str(), static_cast<int>(why.size()));
        return std::nullopt;
    }
    s.pace = *pace;
    if (const char* no_sound = std::getenv("SHOW_NO_SOUND")) s.no_sound = std::string(no_sound) == "1";
    return s;
}
}  // namespace

int main(int argc, char** /*argv*/) {
    const auto settings = read_settings();
    if (!settings) {
        constexpr int bad_setting_status = 2;  // as the window's own
        web_show_end(bad_setting_status);
        return bad_setting_status;
    }
    int status;
    {
        platform::web::web_backend backend(*settings);
        backend.set_data_dir("/show");
        status = run_show(backend, argc);
        backend.finish();
    }
    web_show_end(status);
    return status;
}
