/*
 * Installs a static function as Xlib's I/O-error handler, found with dlsym in the already loaded
 * libX11, and passes the break on through the file-scope pointer watching to the active watch's
 * callback; stop puts back the previous handler and releases the library handle.
 */
#include "platform/live/x11_connection_watch.h"

#include <dlfcn.h>

namespace platform::live {

namespace {
using io_error_handler = int (*)(void*);
using set_io_error_handler = io_error_handler (*)(io_error_handler);

set_io_error_handler xlib_setter(void* xlib) {
    return reinterpret_cast<set_io_error_handler>(dlsym(xlib, "XSetIOErrorHandler"));
}

// The watch Xlib's handler reports to.
x11_connection_watch* watching = nullptr;
}  // namespace

void x11_connection_watch::start(lost_handler handler, void* context) {
    if (xlib_ || watching) return;
    xlib_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);  // only the Xlib SDL has loaded
    if (!xlib_) return;
    const set_io_error_handler set = xlib_setter(xlib_);
    // Without the setter the handle is closed again, leaving the watch idle so stop returns at
    // once.
    if (!set) {
        dlclose(xlib_);
        xlib_ = nullptr;
        return;
    }
    handler_ = handler;
    context_ = context;
    previous_ = set(&x11_connection_watch::connection_broken);
    watching = this;
}

void x11_connection_watch::stop() {
    if (!xlib_) return;
    xlib_setter(xlib_)(previous_);
    dlclose(xlib_);
    xlib_ = nullptr;
    watching = nullptr;
}

int x11_connection_watch::connection_broken(void* /*x_display*/) {
    x11_connection_watch* w = watching;
    // lost_ makes the callback run at most once even if Xlib reports again.
    if (w && !w->lost_) {
        w->lost_ = true;
        w->handler_(w->context_);
    }
    return 0;  // Xlib ends the process
}

}  // namespace platform::live
