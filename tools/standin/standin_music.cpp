#include "tools/standin/standin_music.h"

#include <algorithm>

#include "tools/standin/music_score.h"
#include "tools/standin/music_synth.h"

namespace standin {

xm::song make_standin_song() {
    xm::song m;
    m.name = "rof-dabb (stand-in)";
    m.tracker_name = "salvek xm_writer";
    m.channels = music::channels;
    m.speed = 6;
    m.tempo = 125;
    m.restart_position = 0;
    m.linear_frequencies = true;
    m.instruments = music::make_instruments();
    // One order position per composed pattern; positions that came out the
    // same share one pattern.
    for (xm::pattern& p : music::compose_positions()) {
        // This is a linear search using the pattern's ==. A match reuses the earlier pattern's
        // index instead of storing a second copy.
        const auto same = std::find(m.patterns.begin(), m.patterns.end(), p);
        if (same != m.patterns.end()) {
            m.orders.push_back(static_cast<std::uint8_t>(same - m.patterns.begin()));
        } else {
            m.orders.push_back(static_cast<std::uint8_t>(m.patterns.size()));
            m.patterns.push_back(std::move(p));
        }
    }
    return m;
}

std::vector<std::uint8_t> make_standin_module() { return xm::serialise(make_standin_song()); }

}  // namespace standin
