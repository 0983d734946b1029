/*
 * Hooks the virtual back end's picture and music callbacks to the show player: each picture and
 * each block of music waits, turn by turn of the host, until the frame queue or sound sink has
 * room. start_sound starts the sink once and notes the host time; play_out ends the sink and waits
 * for what was written to be heard.
 */
#include "platform/player/player_backend.h"

#include <algorithm>

#include "platform/vga_state.h"

namespace platform::player {

player_backend::player_backend(virtual_options options) : virtual_backend(options) {
    on_frame = [this](std::int64_t retrace) { frame_ready(retrace); };
    on_audio = [this](const std::int16_t* samples, std::size_t frames) { music_ready(samples, frames); };
}

void player_backend::make_player(sound_sink& sound, std::size_t frame_capacity, std::int64_t margin_ns) {
    player_ = std::make_unique<show_player>(sound, frame_capacity);
    margin_ns_ = margin_ns;
}

void player_backend::start_sound() {
    if (player_->sound().started()) return;
    player_->sound().start(host_ns());
    play_ns_ = host_ns();
}

void player_backend::turn() {
    start_sound();
    take_turn();
}

void player_backend::frame_ready(std::int64_t retrace) {
    frame_noted(retrace);
    if (closing_ || !player_) return;
    // player_ is tested again after every turn, as in music_ready and play_out; while the queue
    // stays full the show does not go on.
    palette_rgb8(palette_.data());
    while (player_ && player_->frames().full()) turn();
    if (player_) player_->frames().offer(retrace, frame_buffer.data(), palette_.data());
}

void player_backend::music_ready(const std::int16_t* samples, std::size_t frames) {
    if (closing_ || !player_) return;
    const auto channels = static_cast<std::size_t>(player_->sound().channels());
    // Writes in pieces no larger than the room: 1000 frames with room for 600 write 600, take
    // turns while room is 0, then write 400; samples advance by frames times channels because they
    // are interleaved.
    while (frames > 0 && player_) {
        const std::size_t room = player_->sound().room(host_ns());
        if (room == 0) {
            turn();
            continue;
        }
        const std::size_t n = std::min(room, frames);
        player_->sound().write(samples, n);
        samples += n * channels;
        frames -= n;
    }
}

void player_backend::play_out(bool pictures) {
    if (closing_ || !player_) return;
    sound_sink& sound = player_->sound();
    // Ending the sink first keeps running dry while draining from counting as an underrun in
    // either sink shown; start_sound then covers a show that ended before sound began.
    sound.end();
    start_sound();
    // Example: a margin of 100 ms gives up 2.2 s from now.
    const std::int64_t give_up = host_ns() + 2 * margin_ns_ + 2'000'000'000LL;
    while (player_ && sound.heard_ns(host_ns()) < sound.written_ns() && host_ns() < give_up) take_turn();
    if (!pictures || !player_ || player_->frames().size() == 0) return;
    show_last_picture(player_->last_refresh(host_ns()));
}

void player_backend::start_playback(music_player* player) {
    virtual_backend::start_playback(player);
    if (player_) player_->music_starts_at(music_start_ns());
}

void player_backend::stop_playback() {
    virtual_backend::stop_playback();
    if (player_) player_->sound().end();
}

}  // namespace platform::player
