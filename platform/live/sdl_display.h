// The show's window: the frame buffer through the DAC, at 4:3 with sharp
// scaling, resizable, Alt+Enter for full screen. The thread that opens it
// presents and reads its events.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/live/display_layout.h"
#include "platform/live/sharp_scaler.h"
#include "platform/live/x11_connection_watch.h"

namespace platform::live {

inline constexpr const char* window_title = "Salvek";

// True when SDL's video driver puts a window where someone can see it:
// not its "offscreen" or "dummy" drivers.
bool driver_shows_a_window(const char* driver);

// What was tried when SDL's video would not give a window anyone sees.
struct video_attempt {
    std::string x_display;        // DISPLAY, "" when unset
    std::string wayland_display;  // WAYLAND_DISPLAY, "" when unset
    std::string requested;        // SDL_VIDEODRIVER, "" when unset
    std::string driver;           // the driver SDL started, "" when none did
    std::string sdl_error;        // SDL's reason when none did
};
// The sentence for the user: what is missing, naming the display that
// could not be opened or the driver that shows nothing.
std::string no_display_reason(const video_attempt& attempt);

struct display_options {
    int scale = 0;  // initial window size, 320s x 240s; 0: to suit the desktop
    bool fullscreen = false;
    // Play without a picture on purpose: a video driver that shows
    // nothing (SDL's "offscreen" unless SDL_VIDEODRIVER names another)
    // is then accepted.
    bool headless = false;
    // Present at the vertical blank of the host display (no tearing).
    bool vsync = true;
};

class sdl_display {
public:
    sdl_display() = default;
    sdl_display(const sdl_display&) = delete;
    sdl_display& operator=(const sdl_display&) = delete;
    ~sdl_display() { close(); }

    // Starts SDL's video and checks that it can show a window. False, with
    // no_display_reason's sentence in *why, when there is no display.
    bool start_video(bool headless, std::string* why);
    // Opens the window showing black, after starting SDL's video when
    // that is not done yet. False with the reason when there is no display
    // to open it on.
    bool open(const display_options& options, std::string* why);
    // Closes the window and stops SDL's video.
    void close();
    bool connection_lost() const { return watch_.lost(); }

    // The picture to show from the next present on: 320x200 palette
    // indices and the palette as 8-bit red, green, blue.
    void set_picture(const std::uint8_t* indices, const std::uint8_t* palette_rgb8);
    // Puts the picture in the window. True when it drew.
    bool present();
    // The window was uncovered or resized and wants the picture again.
    bool needs_redraw() const { return redraw_; }
    // Reads the window's events. True when the user closed the window.
    bool handle_events();

    std::uint64_t presents() const { return presents_; }
    // The refresh rate of the display the window is on; 0 when the mode
    // does not say.
    double refresh_hz() const;
    // True once after the window has moved to another display (whose
    // refresh rate may differ).
    bool moved_to_another_display() { return std::exchange(moved_, false); }
    // True when a present waits for the display's vertical blank.
    bool waits_for_vsync() const { return vsync_; }

    // Called on the show's thread, from inside the window system's
    // library, when the connection to the display is gone (the window was
    // killed, the server ended). It must not return: nothing of the window
    // can be used any more, and the library ends the process when it does.
    using connection_lost_handler = x11_connection_watch::lost_handler;
    void on_connection_lost(connection_lost_handler handler, void* context) {
        lost_handler_ = handler;
        lost_context_ = context;
    }

private:
    bool make_window(const display_options& options, bool on_cpu, std::string* why);
    void close_window();
    bool make_textures();
    bool present_on_cpu();
    void destroy_textures();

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
    connection_lost_handler lost_handler_ = nullptr;
    void* lost_context_ = nullptr;
    x11_connection_watch watch_;  // while the window is open on X
    bool redraw_ = true;
    bool moved_ = false;
    bool vsync_ = false;
    std::vector<std::uint32_t> pixels_;  // the picture, 0xAARRGGBB
    std::uint64_t presents_ = 0;
};

}  // namespace platform::live
