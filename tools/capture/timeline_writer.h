// The timeline of a capture: when each call of the scene order began and
// ended, in retraces, seconds and music.
#pragma once

#include <cstdint>
#include <string>

#include "platform/virtual_backend.h"

namespace capture {

// One line per event, tab-separated, after a header line:
// call, name, event (begin/end), retrace, seconds, position, row. The
// retrace is the frame the event is first on screen in (-1 writes "-").
std::string timeline_header();
std::string timeline_line(const platform::scene_event& e, std::int64_t frame);

}  // namespace capture
