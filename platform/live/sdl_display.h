// The show's window: the frame buffer through the DAC, at 4:3 with sharp
// scaling, resizable, Alt+Enter for full screen. The thread that opens it
// presents and reads its events.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/live/display_layout.h"
#include "platform/live/sharp_scaler.h"

namespace platform::live {

inline constexpr const char* window_title = "Salvek";

// True when SDL's video driver puts a window where someone can see it:
// not its "offscreen" or "dummy" drivers, unless asked for by name
// (SDL_VIDEODRIVER), as the tests do.
bool driver_shows_a_window(const char* driver, const char* requested);

struct display_options {
    int scale = 0;  // initial window size, 320s x 240s; 0: to suit the desktop
    bool fullscreen = false;
};

class sdl_display {
public:
    sdl_display() = default;
    sdl_display(const sdl_display&) = delete;
    sdl_display& operator=(const sdl_display&) = delete;
    ~sdl_display() { close(); }

    // Opens the window showing black. False with SDL's reason when there
    // is no display to open it on.
    bool open(const display_options& options, std::string* why);
    void close();
    bool is_open() const { return window_ != nullptr; }

    // Shows the frame buffer through the DAC, unless neither has changed
    // since the last time and the window needs no redraw.
    // True when it drew.
    bool present();
    // Reads the window's events. True when the user closed the window.
    bool handle_events();

    std::uint64_t presents() const { return presents_; }

    // True when the picture is scaled on the processor (no graphics card).
    bool scales_on_cpu() const { return cpu_scaling_; }

private:
    bool make_window(const display_options& options, bool on_cpu, std::string* why);
    bool make_textures();
    bool present_on_cpu();
    void destroy_textures();
    void convert_frame();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;  // 320x200, the picture as it is
    SDL_Texture* sharp_ = nullptr;   // whole multiples of it, nearest-neighbour
    // Without a graphics card: no renderer; the picture is scaled here
    // straight into the window's own memory.
    bool cpu_scaling_ = false;
    SDL_Surface* surface_ = nullptr;
    sharp_scaler scaler_;
    std::vector<std::uint32_t> scaled_;  // for windows in formats other than 32-bit RGB
    sharp_factors factors_;
    layout_rect target_;
    int output_w_ = 0, output_h_ = 0;
    bool video_started_ = false;
    bool redraw_ = true;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::uint8_t> shown_frame_;
    std::uint64_t shown_dac_writes_ = ~0ULL;
    std::uint64_t presents_ = 0;
};

}  // namespace platform::live
