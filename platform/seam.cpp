// The seam's operations, forwarded to the installed back end.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/vga_state.h"

namespace platform {

// The one shared frame buffer and DAC: the show writes them, the mode setter clears them, and
// render_rgb and palette_rgb8 read them.
std::array<std::uint8_t, screen_size> frame_buffer{};
vga_dac dac;

namespace {
// The installed back end. Every forwarded call goes through be(), which aborts the process when
// none is installed.
backend* current = nullptr;

backend& be() {
    if (!current) {
        std::fputs("platform: no back end installed\n", stderr);
        std::abort();
    }
    return *current;
}

std::string vformat(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    // The first pass only measures the length, on a copy, because a va_list can be consumed once.
    // A negative result gives an empty string.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size plus one leaves room for the terminating null that vsnprintf writes after the
    // characters.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}
}  // namespace

// Replaces any earlier back end; installing null makes every later forwarded call abort.
void install(backend* b) { current = b; }

void render_rgb(std::uint8_t* rgb_out) {
    std::array<std::uint8_t, 768> pal;
    palette_rgb8(pal.data());
    for (int i = 0; i < screen_size; ++i) {
        // Each pixel byte indexes a palette entry of three 8-bit components.
        const std::uint8_t* c = &pal[frame_buffer[i] * 3];
        rgb_out[3 * i] = c[0];
        rgb_out[3 * i + 1] = c[1];
        rgb_out[3 * i + 2] = c[2];
    }
}

void palette_rgb8(std::uint8_t* out) {
    // All 256 entries are converted, including ones never written, which hold zero after a reset.
    for (int e = 0; e < 256; ++e)
        for (int j = 0; j < 3; ++j) out[3 * e + j] = expand_component(dac.entry(e)[j]);
}

void backend::console_set_unbuffered() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
void backend::console_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void backend::console_err(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

std::string backend::data_path(const char* file_name) const {
    // The show only asks for its own fixed names; never let a name climb out.
    std::string name = file_name;
    // Empty names, names with a slash, and the two dot names give an empty path, which
    // open_data_file turns into null.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    // Without a data directory the bare name is opened relative to the working directory.
    if (data_dir_.empty()) return name;
    return data_dir_ + "/" + name;
}

std::FILE* backend::open_data_file(const char* file_name) {
    const std::string path = data_path(file_name);
    if (path.empty()) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

}  // namespace platform

using platform::be;

std::uint8_t* const screen = platform::frame_buffer.data();

void set_graphics_mode() {
    // The seam clears the shared picture and palette itself before the back end switches mode, so
    // every back end starts the mode from zeros.
    platform::frame_buffer.fill(0);
    platform::dac.reset();
    be().set_graphics_mode();
}
void set_text_mode() { be().set_text_mode(); }
void wait_retrace() { be().wait_retrace(); }
// Palette writes only change the shared DAC; back ends read it and can use its write count to
// notice changes.
void dac_set_write_index(std::uint8_t index) { platform::dac.set_write_index(index); }
void dac_write_component(std::uint8_t value) { platform::dac.write_component(value); }

bool kit_detect_sound_card() { return be().kit_detect_sound_card(); }
bool kit_config_menu() { return be().kit_config_menu(); }
bool kit_startup() { return be().kit_startup(); }
bool kit_init() { return be().kit_init(); }
kit_module* kit_load_module(const char* file_name) { return be().kit_load_module(file_name); }
bool kit_play_module(kit_module* module, int reserved_channels) {
    return be().kit_play_module(module, reserved_channels);
}
bool kit_play_status(kit_play_status_record* status) { return be().kit_play_status(status); }
bool kit_stop_module(kit_module* module) { return be().kit_stop_module(module); }
bool kit_free_module(kit_module* module) { return be().kit_free_module(module); }
bool kit_close() { return be().kit_close(); }
int kit_last_error() { return be().kit_last_error(); }

void console_set_unbuffered() { be().console_set_unbuffered(); }

void console_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = platform::vformat(format, args);
    va_end(args);
    // Formatting happens here, so back ends receive finished text.
    be().console_out(text);
}

void console_error_line(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = platform::vformat(format, args);
    va_end(args);
    // The newline is added here, so error-line formats leave it out.
    be().console_err(text + "\n");
}

std::FILE* open_data_file(const char* file_name) { return be().open_data_file(file_name); }

void platform_exit(int status) {
    be().on_exit(status);
    // Never returns: after the back end's exit hook, the status travels up in show_exit.
    throw platform::show_exit{status};
}

void trace_scene_begin(int number, const char* name) { be().trace_scene(number, name, true); }
void trace_scene_end(int number, const char* name) { be().trace_scene(number, name, false); }
void full_screen_drawn() { be().full_screen_drawn(); }
bool kit_song_plays_position(std::int32_t position) { return be().kit_song_plays_position(position); }
