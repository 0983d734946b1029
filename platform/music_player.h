// The module player behind the sound kit: libopenmpt renders the song,
// looping forever from its restart position, and this class follows the
// order position, pattern, row and sync value of what it has rendered.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace openmpt {
class module;
}

namespace platform {

struct music_status {
    std::int32_t position = 0;
    std::int32_t pattern = 0;
    std::int32_t row = 0;
    std::int32_t sync = -1;
    friend bool operator==(const music_status&, const music_status&) = default;
};

// Per pattern and row, the parameter of the last synchronisation command
// (effect W, which FastTracker 2 leaves unused) in that row, or -1.
class xm_sync_table {
public:
    // Reads the pattern data of an XM file; an unreadable file gives an
    // empty table (the player itself decides whether the module is valid).
    static xm_sync_table from_xm(const std::vector<std::uint8_t>& bytes);
    int sync_at(int pattern, int row) const;
    bool empty() const { return rows_.empty(); }

private:
    std::vector<std::vector<std::int16_t>> rows_;  // [pattern][row]
};

// How a song goes on for ever, as far as the show's waits care: the part
// it plays again and again once it has looped (to its restart position,
// or through a jump back), breaks and jumps included.
struct song_survey {
    // Why the song cannot carry the show; empty when it can. The rows the
    // show waits for must come round in the loop, and the loop must change
    // position, or some wait could never end.
    std::string refusal;
    // The order positions the loop plays.
    std::set<std::int32_t> loop_positions;
};
song_survey survey_song(const std::vector<std::uint8_t>& bytes);

class music_player {
public:
    // Null when libopenmpt does not take the bytes as a module; why says so.
    static std::unique_ptr<music_player> load(const std::vector<std::uint8_t>& bytes, int sample_rate, int channels,
                                              std::string* why);
    ~music_player();

    // Renders frames (interleaved, `channels` per frame), looking at the row
    // after every millisecond so that no row and no sync command is missed.
    // The song loops forever, so this always fills the whole buffer.
    void render(std::int16_t* out, std::size_t frames);

    // Status of the row playing at the end of the rendered audio.
    music_status status() const { return current_; }
    std::uint64_t rendered_frames() const { return rendered_; }
    int sample_rate() const { return sample_rate_; }
    int channels() const { return channels_; }

    // Largest chunk rendered between two looks at the row: 1 ms.
    int chunk_frames() const { return sample_rate_ / 1000; }

private:
    music_player() = default;
    void note_row();

    std::unique_ptr<openmpt::module> module_;
    xm_sync_table sync_table_;
    int sample_rate_ = 48000;
    int channels_ = 2;
    std::uint64_t rendered_ = 0;
    music_status current_;
    bool noted_ = false;  // the first row has been looked at
};

}  // namespace platform
