#include "tools/capture/headless_build.h"

#include <emscripten.h>

#include "tools/png/png_io.h"

namespace capture {

bool headless_build_accepts(options* o, std::string* error) {
    const char* option = !o->video_path.empty()   ? "--out"
                         : !o->frames_dir.empty() ? "--frames"
                         : !o->at.empty()         ? "--at"
                                                  : nullptr;
    if (option) {
        *error = std::string(option) +
                 " is not available in the WebAssembly build (no PNG or video output); use the native show-capture";
        return false;
    }
    if (o->progress == -1) o->progress = EM_ASM_INT({ return require('tty').isatty(2) ? 1 : 0; });
    return true;
}

}  // namespace capture

// The recorder's PNG calls are never reached here (the options that lead to
// them are refused above); these stand in for libpng so the recorder links
// unchanged.
bool write_indexed_png(const std::string& path, int, int, const std::uint8_t*, const std::array<rgb8, 256>&,
                       std::string* error) {
    if (error) *error = path + ": PNG output is not available in the WebAssembly build";
    return false;
}

bool write_rgb_png(const std::string& path, int, int, const std::uint8_t*, std::string* error) {
    if (error) *error = path + ": PNG output is not available in the WebAssembly build";
    return false;
}
