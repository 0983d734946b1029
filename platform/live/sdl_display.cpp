/*
 * Opens an SDL window for the 320x200 palette picture and shows each picture in it at 4:3.
 * start_video picks a video driver from the environment and rejects one that shows nothing unless
 * headless. open then builds either a renderer path (a streaming 320x200 texture, copied into a
 * whole-multiple texture when one is needed) or, when the renderer would draw on the processor
 * anyway, a path where sharp_scaler fills the window's own surface. set_picture turns indices into
 * pixels_ through the palette, present copies pixels_ out by the path that was set up, and
 * handle_events rebuilds the textures on resize or device reset.
 */
#include "platform/live/sdl_display.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform::live {

bool driver_shows_a_window(const char* driver) {
    // A null or empty name picks no driver, so nothing is shown.
    if (!driver || !*driver) return false;
    // The case is ignored; any other name, unknown ones included, counts as a driver that shows a
    // window.
    return SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0;
}

std::string no_display_reason(const video_attempt& a) {
    // Example: SDL_VIDEODRIVER=dummy, once started, gives the first sentence below; with nothing
    // asked for and only DISPLAY set, the result is "cannot open the display" followed by its
    // value.
    const bool asked = !a.requested.empty();
    // Asked for by name and started: a driver that draws where nobody looks.
    if (asked && !a.driver.empty() && !driver_shows_a_window(a.driver.c_str()))
        return "SDL_VIDEODRIVER=" + a.requested +
               " shows no picture (SHOW_HEADLESS=1 plays the show without one on purpose)";
    // Otherwise the sentence names whichever of the two displays were set, or says that neither
    // was.
    std::string reason;
    if (!a.x_display.empty() && !a.wayland_display.empty())
        reason = "cannot open the display " + a.x_display + " nor the Wayland display " + a.wayland_display;
    else if (!a.x_display.empty())
        reason = "cannot open the display " + a.x_display;
    else if (!a.wayland_display.empty())
        reason = "cannot open the Wayland display " + a.wayland_display;
    else
        reason = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    // SDL's own words only help when the user picked its driver.
    if (asked) {
        reason += " with SDL_VIDEODRIVER=" + a.requested;
        // SDL's error is added only when a driver was asked for and SDL gave a message.
        if (!a.sdl_error.empty()) reason += " (" + a.sdl_error + ")";
    }
    return reason;
}

namespace {
// True when a renderer draws on the processor: SDL's own software
// renderer, or OpenGL through Mesa's software rasterisers.
bool renders_on_cpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // A renderer whose info cannot be read is taken to use the graphics card, so the window keeps
    // it.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    // Only OpenGL renderers are checked for a software rasteriser; any other is taken as hardware.
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using get_string = const unsigned char* (*)(unsigned int);
    // The function is looked up through SDL at run time; when it cannot be found the renderer is
    // taken as hardware.
    const auto gl_get_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
    if (!gl_get_string) return false;
    // The OpenGL enum that asks for the renderer's name string.
    constexpr unsigned int gl_renderer = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(gl_get_string(gl_renderer));
    if (!name) return false;
    // A substring match, so a name that only contains one of these still counts.
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, soft)) return true;
    return false;
}

bool unset(const char* name) {
    const char* v = std::getenv(name);
    // True when the variable is missing or empty.
    return !v || !*v;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    // A missing variable reads as "", which the callers treat as unset.
    return v ? v : "";
}

}  // namespace

bool sdl_display::start_video(bool headless, std::string* why) {
    // Once video is up, later calls return true without checking the driver again.
    if (video_started_) return true;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    video_attempt attempt;
    attempt.x_display = env("DISPLAY");
    attempt.wayland_display = env("WAYLAND_DISPLAY");
    attempt.requested = env("SDL_VIDEODRIVER");
    // A driver the user named is left to SDL; the hints below apply only when SDL_VIDEODRIVER is
    // empty.
    if (attempt.requested.empty()) {
        // Without a picture on purpose: a window nobody sees, whatever the
        // desktop. Otherwise the desktop named in the environment, and
        // nothing else when it does not answer; without a desktop only the
        // console's own screen is left.
        const bool x = !attempt.x_display.empty(), wayland = !attempt.wayland_display.empty();
        // Example: DISPLAY set and WAYLAND_DISPLAY unset forces x11; with both set no hint is
        // given and SDL chooses.
        if (headless)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        else if (x && !wayland)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (wayland && !x)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        else if (!x && !wayland)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "KMSDRM");
    }
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    // The forced driver does not outlast this attempt.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started != 0) {
        // why is written through without a check, so it must not be null.
        attempt.sdl_error = SDL_GetError();
        *why = no_display_reason(attempt);
        return false;
    }
    // Set before the driver check so that close() below stops the subsystem just started.
    video_started_ = true;
    // With both desktops named SDL picks, and falls back on its offscreen
    // driver when neither answers.
    attempt.driver = SDL_GetCurrentVideoDriver();
    // Example: both displays set, neither answers and SDL falls back on offscreen; not headless,
    // so this fails with the sentence naming both displays.
    if (!headless && !driver_shows_a_window(attempt.driver.c_str())) {
        *why = no_display_reason(attempt);
        close();
        return false;
    }
    return true;
}

bool sdl_display::open(const display_options& options, std::string* why) {
    // Any earlier window goes first, so open can be called again to rebuild with new options.
    close_window();
    if (!start_video(options.headless, why)) return false;
    // A graphics card scales for nothing. A renderer that draws on the
    // processor anyway (as under Xvfb) costs far more than scaling here
    // and handing the window the finished picture; a renderer the user
    // asked for by name (SDL_RENDER_DRIVER) is kept whatever it is. Without
    // a picture there is nothing to gain from a renderer.
    // The window stays hidden until that is settled, so that it appears
    // once, not once for each way of drawing tried.
    const bool renderer_asked = !unset("SDL_RENDER_DRIVER");
    // Set before make_window, which creates the renderer that reads it.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, options.vsync ? "1" : "0");
    // Headless without a named renderer goes straight to the processor path: no renderer is made
    // at all.
    if (!make_window(options, options.headless && !renderer_asked, why)) return false;
    // A renderer found to draw on the processor is dropped and the window is made again for the
    // processor path; it is still hidden, so nobody sees the swap.
    if (renderer_ && !renderer_asked && renders_on_cpu(renderer_)) {
        close_window();
        if (!make_window(options, true, why)) return false;
    }
    if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_ShowWindow(window_);
    // Opaque black until set_picture; it must be sized before present reads it.
    pixels_.assign(static_cast<std::size_t>(screen_size), 0xff000000u);
    // A texture failure closes the whole display, video included.
    if (!make_textures()) {
        *why = SDL_GetError();
        close();
        return false;
    }
    // The window first appears black rather than empty.
    present();
    // The watch starts only on the x11 driver and only when a handler was given.
    if (lost_handler_ && SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        watch_.start(lost_handler_, lost_context_);
    return true;
}

bool sdl_display::make_window(const display_options& options, bool on_cpu, std::string* why) {
    SDL_DisplayMode desktop{};
    // Without a desktop mode the first size is worked out as for a 1024x768 desktop.
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop.w = 1024, desktop.h = 768;
    const layout_rect size = initial_window(options.scale, desktop.w, desktop.h);
    // Created hidden; open shows it once the way of drawing is settled.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The window's memory itself, not a texture drawn by a software OpenGL.
    if (on_cpu) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
    if (!window_) {
        *why = SDL_GetError();
        close();
        return false;
    }
    // 320x240 is the smallest 4:3 size the window may be shrunk to.
    SDL_SetWindowMinimumSize(window_, 320, 240);
    cpu_scaling_ = on_cpu;
    // The renderer path overwrites this below with what the renderer actually granted.
    vsync_ = false;  // the window's own memory is shown as soon as it is updated
    if (on_cpu) return true;
    const Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | vsync);
    // Second try: any renderer at all, without asking for acceleration or render targets.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, vsync);
    if (!renderer_) {
        *why = SDL_GetError();
        close();
        return false;
    }
    SDL_RendererInfo info{};
    // Reports what the renderer granted, which can differ from what options.vsync asked for.
    vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    return true;
}

void sdl_display::destroy_textures() {
    if (sharp_) SDL_DestroyTexture(sharp_);
    if (source_) SDL_DestroyTexture(source_);
    sharp_ = source_ = nullptr;
    surface_ = nullptr;  // owned by the window
}

bool sdl_display::make_textures() {
    destroy_textures();
    // The next present sends the whole window, borders included, since its contents are no longer
    // valid.
    redraw_ = true;
    if (cpu_scaling_) {
        // The surface belongs to the window and changes with its size, so it is fetched again on
        // each rebuild.
        surface_ = SDL_GetWindowSurface(window_);
        if (!surface_) return false;
        output_w_ = surface_->w;
        output_h_ = surface_->h;
        target_ = fit_4_3(output_w_, output_h_);
        scaler_.configure(target_.w, target_.h);
        if (surface_->format->BytesPerPixel != 4)
            scaled_.assign(static_cast<std::size_t>(scaler_.width()) * static_cast<std::size_t>(scaler_.height()), 0);
        // Black borders; present_on_cpu writes only inside target_.
        SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
        return true;
    }
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width,
                                screen_height);
    if (!source_) return false;
    // Nearest-neighbour, so each source pixel becomes a block of whole multiples.
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    SDL_GetRendererOutputSize(renderer_, &output_w_, &output_h_);
    target_ = fit_4_3(output_w_, output_h_);
    // Example: if sharp_scale gave 5 and 6 for a 1600x1200 target, 320x5 and 200x6 land exactly
    // and no second texture is made.
    factors_ = sharp_scale(target_.w, target_.h);
    const bool exact = target_.w == screen_width * factors_.x && target_.h == screen_height * factors_.y;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // A reported maximum of 0 is taken as no limit.
    const bool fits = (info.max_texture_width == 0 || screen_width * factors_.x <= info.max_texture_width) &&
                      (info.max_texture_height == 0 || screen_height * factors_.y <= info.max_texture_height);
    // Whole multiples that land exactly need no second step; without
    // render targets the picture goes straight to the window.
    if (!exact && fits && SDL_RenderTargetSupported(renderer_)) {
        // source_ is copied into it nearest-neighbour, then it is scaled linearly to target_, so
        // only the last fraction of the scaling is blurred.
        sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   screen_width * factors_.x, screen_height * factors_.y);
        if (sharp_) SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    }
    // True even without sharp_: present then draws source_ straight to the window.
    return true;
}

void sdl_display::close_window() {
    watch_.stop();
    // After the connection is lost nothing of the window may be freed:
    // that would talk to the display again.
    if (!watch_.lost()) {
        destroy_textures();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }
    // Pointers are cleared either way; after a lost connection the objects are left as they are,
    // not freed.
    sharp_ = source_ = nullptr;
    surface_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    cpu_scaling_ = false;
}

void sdl_display::close() {
    close_window();
    // Skipped after a lost connection as well, since quitting video would talk to the display.
    if (video_started_ && !watch_.lost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
}

// Each palette entry becomes opaque 0xAARRGGBB: red 0x12, green 0x34, blue 0x56 gives 0xff123456.
// palette_rgb8 must hold 768 bytes and indices one byte per pixel of pixels_.
void sdl_display::set_picture(const std::uint8_t* indices, const std::uint8_t* palette_rgb8) {
    std::array<std::uint32_t, 256> colour;
    for (std::size_t e = 0; e < 256; ++e) {
        const std::uint8_t* c = palette_rgb8 + 3 * e;
        colour[e] = 0xff000000u | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    }
    // Before open, pixels_ is empty and no pixel is written.
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = colour[indices[i]];
}

double sdl_display::refresh_hz() const {
    if (!window_) return 0;
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window_);
    // 0 also when the window's display or its mode cannot be found.
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0) return 0;
    return mode.refresh_rate;
}

bool sdl_display::present_on_cpu() {
    // Nothing to draw into before make_textures has set the surface and the target.
    if (!surface_ || target_.w <= 0 || target_.h <= 0) return false;
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
    // The first row of the picture's rectangle; the x offset is added below for each format.
    auto* base =
        static_cast<std::uint8_t*>(surface_->pixels) + static_cast<std::ptrdiff_t>(target_.y) * surface_->pitch;
    const Uint32 format = surface_->format->format;
    // These 32-bit layouts match pixels_, so the scaler writes straight into the surface, with the
    // pitch given in pixels.
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        scaler_.scale(pixels_.data(), reinterpret_cast<std::uint32_t*>(base) + target_.x, surface_->pitch / 4);
    } else {
        // Any other format: scale into scaled_ first, then SDL converts it into the surface at
        // target_.
        scaler_.scale(pixels_.data(), scaled_.data(), scaler_.width());
        SDL_ConvertPixels(target_.w, target_.h, SDL_PIXELFORMAT_ARGB8888, scaled_.data(), target_.w * 4, format,
                          base + target_.x * surface_->format->BytesPerPixel, surface_->pitch);
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    // After a rebuild or an uncovering the whole surface is sent; otherwise only the picture's
    // rectangle.
    if (redraw_) return SDL_UpdateWindowSurface(window_) == 0;
    const SDL_Rect picture{target_.x, target_.y, target_.w, target_.h};
    return SDL_UpdateWindowSurfaceRects(window_, &picture, 1) == 0;
}

bool sdl_display::present() {
    // Nothing to draw on before open has made a renderer or a surface.
    if (!window_ || (!renderer_ && !surface_)) return false;
    if (cpu_scaling_) {
        present_on_cpu();
    } else {
        // The full 320x200 picture, 4 bytes a pixel.
        SDL_UpdateTexture(source_, nullptr, pixels_.data(), screen_width * 4);
        SDL_Texture* shown = source_;
        if (sharp_) {
            // First step: nearest-neighbour copy into the whole-multiple texture.
            SDL_SetRenderTarget(renderer_, sharp_);
            SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            shown = sharp_;
        }
        // Clearing each frame keeps the bars outside target_ black.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        const SDL_Rect dest{target_.x, target_.y, target_.w, target_.h};
        // Second step: the chosen texture stretched to target_, linearly when it is sharp_.
        SDL_RenderCopy(renderer_, shown, nullptr, &dest);
        SDL_RenderPresent(renderer_);
    }
    redraw_ = false;
    // Counts each present that got past the window check.
    ++presents_;
    return true;
}

bool sdl_display::handle_events() {
    bool quit = false;
    SDL_Event e;
    // Drains all queued events on each call.
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: quit = true; break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: quit = true; break;
                    // A new size means a new surface or output size, so the target and the
                    // textures are rebuilt at once.
                    case SDL_WINDOWEVENT_SIZE_CHANGED: make_textures(); break;
                    // Latched until moved_to_another_display reads and clears it.
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED: moved_ = true; break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    // The next present sends the whole picture again.
                    case SDL_WINDOWEVENT_RESTORED: redraw_ = true; break;
                    default: break;
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                // The processor path has no renderer, so these events need nothing there.
                if (renderer_) make_textures();
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode k = e.key.keysym.sym;
                // Alt+Enter; key repeat is ignored, so holding the keys toggles only once.
                if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT) && !e.key.repeat) {
                    // Any full-screen flag means going back to a window; a window goes to desktop
                    // full screen.
                    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
                    redraw_ = true;
                }
                break;
            }
            default: break;
        }
    }
    // A quit is reported only after every pending event has been handled.
    return quit;
}

}  // namespace platform::live
