// What the window and the page share as players of the show.
//
// The show runs on the virtual back end's deterministic clock. Its
// pictures go to the player's frame queue (only when they change) and its
// music to the sound sink; whenever either has no room, the show is the
// margin ahead of what is heard and the back end takes a turn of its host
// (a refresh of the window; the page's next animation frame or word from
// its audio worklet) until there is. At the end the music written is
// played out and the show's last picture stays on screen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/player/show_player.h"
#include "platform/virtual_backend.h"

namespace platform::player {

class player_backend : public virtual_backend {
public:
    explicit player_backend(virtual_options options);

protected:
    // The host's real-time clock, in nanoseconds.
    virtual std::int64_t host_ns() const = 0;
    // One turn of the host while the show is the margin ahead.
    virtual void take_turn() = 0;
    // The show's last picture, as the music ends.
    virtual void show_last_picture(const refresh_outcome& r) = 0;
    // A picture of `retrace` is about to be handed over.
    virtual void frame_noted(std::int64_t /*retrace*/) {}

    // Once the output is open, with its sink, which holds `margin_ns` of
    // music ahead of what is heard.
    void make_player(sound_sink& sound, std::size_t frame_capacity, std::int64_t margin_ns);
    // Starts the sound, if not yet: what the show wrote first is heard now.
    void start_sound();
    // Plays on until the music written is heard, then leaves the show's
    // last picture on screen if `pictures`. Should the output stop taking
    // music, it gives up after twice the margin and two seconds more.
    void play_out(bool pictures);

    void start_playback(music_player* player) override;
    void stop_playback() override;

    std::unique_ptr<show_player> player_;  // while the output is open
    bool closing_ = false;                 // nothing more is played or shown
    std::int64_t play_ns_ = -1;            // host time the sound started

private:
    void turn();
    void frame_ready(std::int64_t retrace);
    void music_ready(const std::int16_t* samples, std::size_t frames);

    std::array<std::uint8_t, 768> palette_{};
    std::int64_t margin_ns_ = 0;
};

}  // namespace platform::player
