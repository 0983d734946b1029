// The seam between the show and the machine it runs on.
//
// The show reaches the display, the sound kit and the console only through
// the operations declared here. Behind them stands one back end at a time:
// the live one (a window and the sound card, real time) or the virtual one
// (a deterministic clock, used by show-capture and the tests).
#pragma once

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- display

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int screen_size = screen_width * screen_height;

// The 320x200 frame buffer of palette indices, row-major.
extern std::uint8_t* const screen;

void set_graphics_mode();  // opens the display: cleared frame buffer, black image
void set_text_mode();      // closes it and gives the console back
void wait_retrace();       // returns at a vertical retrace no earlier call returned in
void dac_set_write_index(std::uint8_t index);
void dac_write_component(std::uint8_t value);  // 6-bit component, auto-increments

// ---------------------------------------------------------------- sound kit

// The kit's error codes; their texts come from kit_error_text.
enum kit_error : int {
    kit_ok = 0,
    kit_undefined_error = 1,
    kit_out_of_memory = 2,
    kit_unable_to_open_file = 13,
    kit_unable_to_read_file = 14,
    kit_invalid_module = 15,
    kit_invalid_function_arguments = 22,
    kit_file_does_not_exist = 23,
    kit_access_denied = 25,
    kit_invalid_path = 30,
    kit_device_hardware_failure = 21,
    kit_invalid_device = 38,
    kit_device_not_available = 40,
    kit_device_busy = 41,
    kit_unsupported_output_mode = 42,
    kit_no_module_playing = 47,
};
constexpr int kit_error_count = 48;  // codes 0..47

// The play-status record the kit fills: position, pattern, row, sync.
struct kit_play_status_record {
    std::int32_t position;
    std::int32_t pattern;
    std::int32_t row;
    std::int32_t sync;
};

struct kit_module;  // a loaded module; opaque to the show

bool kit_detect_sound_card();
bool kit_config_menu();
bool kit_startup();
bool kit_init();
kit_module* kit_load_module(const char* file_name);
bool kit_play_module(kit_module* module, int reserved_channels);
bool kit_play_status(kit_play_status_record* status);
bool kit_stop_module(kit_module* module);
bool kit_free_module(kit_module* module);
bool kit_close();
int kit_last_error();
const char* kit_error_text(int code);

// ---------------------------------------------------------------- console and files

void console_set_unbuffered();
// Formatted output to standard output.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line to standard error (the newline is added).
void console_error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Opens one of the show's data files, by its fixed name, for binary reading.
std::FILE* open_data_file(const char* file_name);
// Ends the program with the given status. Never returns.
[[noreturn]] void platform_exit(int status);

// ---------------------------------------------------------------- tracing

// Marks the start and end of one call of the scene order, so that a
// recorder can write a timeline. Costs nothing on the live back end.
void trace_scene_begin(int number, const char* name);
void trace_scene_end(int number, const char* name);

// Marks a finished full-screen draw of a scene that draws without waiting
// for the retrace (a field pass draws twice, then polls the music clock).
// Nothing changes for the show; the back end shares a pass's time between
// its draws, so that each of them is on screen for its part of the pass.
void full_screen_drawn();

// ---------------------------------------------------------------- song

// Whether the playing song still comes to order position `position` as it
// loops. A back end that cannot tell answers true.
bool kit_song_plays_position(std::int32_t position);
