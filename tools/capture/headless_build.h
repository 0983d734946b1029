// The WebAssembly build of show-capture has no libpng and no ffmpeg: it
// keeps the headless outputs (hashes, timeline, WAV) and refuses, as a
// usage error, the options that would write pictures or video.
#pragma once

#include <string>

#include "tools/capture/capture_options.h"

namespace capture {

// False, with a one-line message, when the options ask for an output this
// build cannot write. Otherwise settles what the native program decides
// from the terminal: under node every standard stream looks like one, so
// whether the progress bar is on is asked of node itself.
bool headless_build_accepts(options* o, std::string* error);

}  // namespace capture
