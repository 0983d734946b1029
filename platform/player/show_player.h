// The core of a player of the show: the window and the page put on screen
// what the show, running on its own deterministic clock, drew for the
// moment being heard.
//
// The show runs ahead of what is heard by the sound sink's margin. Its
// pictures wait in a frame queue, stamped with their retraces; its music
// goes to the sink. At each refresh of the host display the player works
// out the show time heard as that refresh reaches the screen and hands
// over the picture of the last retrace begun by then. Nothing here sleeps
// or reads a clock: the back end says when each refresh reaches the
// screen, which is what lets a test script the clocks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/player/frame_queue.h"
#include "platform/player/sound_sink.h"

namespace platform::player {

struct refresh_outcome {
    const frame* picture = nullptr;  // a new picture for the screen; null: what is there stays
    std::int64_t heard_show_ns = 0;  // the show time heard as the refresh reaches the screen
    std::int64_t retrace = -1;       // the retrace whose picture is on screen after the refresh
    std::uint64_t dropped = 0;       // pictures whose time passed unseen, at this refresh
};

class show_player {
public:
    explicit show_player(sound_sink& sound, std::size_t frame_capacity = 48);

    frame_queue& frames() { return frames_; }
    sound_sink& sound() { return sound_; }

    // The music's first frame is heard at show time `show_ns`.
    void music_starts_at(std::int64_t show_ns) { music_start_ = show_ns; }
    // The show time heard at host time `host_ns`: the music start plus
    // what the sink says is heard; the music start before it plays.
    std::int64_t heard_show_ns(std::int64_t host_ns);
    // The host time, seen from `now_ns`, at which show time `show_ns`
    // will be heard, should the music play on without a gap.
    std::int64_t host_ns_of(std::int64_t show_ns, std::int64_t now_ns);

    // The refresh of the host display that reaches the screen at host
    // time `scanout_ns`.
    refresh_outcome refresh(std::int64_t scanout_ns);
    // The last refresh after the show has ended: its last picture, whatever
    // the time.
    refresh_outcome last_refresh(std::int64_t scanout_ns);
    // The picture of the last refresh reached the screen at host time
    // `host_ns` (when the present returned): notes how late it came.
    void picture_on_screen(std::int64_t host_ns);

    // What the player did, for the timing log.
    std::uint64_t refreshes() const { return refreshes_; }
    std::uint64_t pictures() const { return pictures_; }
    std::uint64_t dropped() const { return frames_.dropped(); }
    // For every picture put on screen: how long after its retrace began
    // (in heard show time) it reached the screen.
    const std::vector<std::int64_t>& lateness_ns() const { return lateness_; }
    std::int64_t shown_retrace() const { return shown_retrace_; }

private:
    refresh_outcome take(std::int64_t heard_show_ns, std::int64_t retrace);

    sound_sink& sound_;
    frame_queue frames_;
    std::int64_t music_start_ = 0;
    std::int64_t shown_retrace_ = -1;
    std::uint64_t refreshes_ = 0, pictures_ = 0;
    std::vector<std::int64_t> lateness_;
};

// The p-th percentile (0..100) of the values, nearest rank; 0 when empty.
std::int64_t percentile(std::vector<std::int64_t> values, double p);

}  // namespace platform::player
