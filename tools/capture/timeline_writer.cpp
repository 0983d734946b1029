/*
 * Formats one tab-separated timeline row per scene event, with a dash for an unknown retrace and
 * dashes for position and row while no music plays.
 */
#include "tools/capture/timeline_writer.h"

#include <cinttypes>

namespace capture {

std::string timeline_header() { return "call\tname\tevent\tretrace\tseconds\tposition\trow\n"; }

std::string timeline_line(const platform::scene_event& e, std::int64_t frame) {
    char line[256];
    // Whole seconds plus six digits of fraction: 2500000000 ns is 2500000 microseconds, printed as
    // 2.500000.
    const std::int64_t ms_part = e.time_ns / 1000;  // microseconds, printed as seconds
    const std::string retrace = frame < 0 ? "-" : std::to_string(frame);
    if (e.music_playing)
        std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t%" PRId64 ".%06" PRId64 "\t%d\t%d\n", e.number, e.name,
                      e.begin ? "begin" : "end", retrace.c_str(), ms_part / 1000000, ms_part % 1000000,
                      e.music.position, e.music.row);
    else
        std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t%" PRId64 ".%06" PRId64 "\t-\t-\n", e.number, e.name,
                      e.begin ? "begin" : "end", retrace.c_str(), ms_part / 1000000, ms_part % 1000000);
    return line;
}

}  // namespace capture
