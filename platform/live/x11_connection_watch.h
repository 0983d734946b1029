// Notice of a lost connection to the X server, in time to end in order.
//
// Xlib ends the process with exit status 1 when the connection to the X
// server breaks, from inside whatever call noticed it, with the music
// still playing. SDL loads Xlib itself; while the window is open, this
// sets Xlib's handler for that case (found with dlsym in the Xlib SDL has
// loaded, so the show does not link Xlib) and calls the show's own first.
#pragma once

namespace platform::live {

class x11_connection_watch {
public:
    // Called on the thread that talks to the display, from inside Xlib.
    // It must not return: nothing of the window can be used any more, and
    // Xlib ends the process when it does.
    using lost_handler = void (*)(void* context);

    x11_connection_watch() = default;
    x11_connection_watch(const x11_connection_watch&) = delete;
    x11_connection_watch& operator=(const x11_connection_watch&) = delete;
    ~x11_connection_watch() { stop(); }

    // Watches the connection of the Xlib that SDL has loaded; does nothing
    // when none is loaded. One watch at a time in the process.
    void start(lost_handler handler, void* context);
    void stop();
    bool lost() const { return lost_; }

private:
    static int connection_broken(void* x_display);

    lost_handler handler_ = nullptr;
    void* context_ = nullptr;
    using io_error_handler = int (*)(void*);  // Xlib's XIOErrorHandler
    io_error_handler previous_ = nullptr;     // Xlib's handler before ours
    void* xlib_ = nullptr;                    // held while watching
    bool lost_ = false;
};

}  // namespace platform::live
