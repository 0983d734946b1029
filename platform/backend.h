// What a back end provides behind the seam of platform.h.
//
// The frame buffer and the DAC are shared state (vga_state.h); a back end
// decides when time passes, where the sound goes and where the console
// writes. Exactly one back end is installed while the show runs.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform {

// Thrown by platform_exit and caught where the show was started
// (run_show), so that a back end can finish its outputs and a test can
// run the show many times in one process.
struct show_exit {
    int status;
};

class backend {
public:
    virtual ~backend() = default;

    // Display. The frame buffer and DAC changes themselves go to vga_state.
    virtual void set_graphics_mode() = 0;
    virtual void set_text_mode() = 0;
    virtual void wait_retrace() = 0;

    // Sound kit, with the meaning and error codes of platform.h.
    virtual bool kit_detect_sound_card() = 0;
    virtual bool kit_config_menu() = 0;
    virtual bool kit_startup() = 0;
    virtual bool kit_init() = 0;
    virtual kit_module* kit_load_module(const char* file_name) = 0;
    virtual bool kit_play_module(kit_module* module, int reserved_channels) = 0;
    virtual bool kit_play_status(kit_play_status_record* status) = 0;
    virtual bool kit_stop_module(kit_module* module) = 0;
    virtual bool kit_free_module(kit_module* module) = 0;
    virtual bool kit_close() = 0;
    virtual int kit_last_error() = 0;

    // Console and files.
    virtual void console_set_unbuffered();
    virtual void console_out(const std::string& text);
    virtual void console_err(const std::string& text);
    virtual std::FILE* open_data_file(const char* file_name);

    // Called by platform_exit before it unwinds to run_show.
    virtual void on_exit(int /*status*/) {}

    virtual void trace_scene(int /*number*/, const char* /*name*/, bool /*begin*/) {}
    // A full-screen draw is done (platform.h); no pacing by default.
    virtual void full_screen_drawn() {}
    // See platform.h; by default every position counts as one the song plays.
    virtual bool kit_song_plays_position(std::int32_t /*position*/) { return true; }

protected:
    // Directory the data files are read from; "" is the current directory.
    std::string data_dir_;

public:
    void set_data_dir(std::string dir) { data_dir_ = std::move(dir); }
    std::string data_path(const char* file_name) const;
};

// The back end the seam forwards to. Installed by run_show.
void install(backend* b);

}  // namespace platform
