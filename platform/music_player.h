// The module player behind the sound kit: libopenmpt renders the song,
// looping forever from its restart position, and this class keeps a log of
// which order position, pattern and row each stretch of rendered samples
// belongs to, so that a back end can report the row that is heard.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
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

// Why a song cannot carry the show: the rows its waits stand on must come
// round as the song is played, breaks and jumps included. Empty when fine.
std::string check_song_reaches_waited_rows(const std::vector<std::uint8_t>& bytes);

class music_player {
public:
    // Null when libopenmpt does not take the bytes as a module; why says so.
    static std::unique_ptr<music_player> load(const std::vector<std::uint8_t>& bytes, int sample_rate,
                                              int channels, std::string* why);
    ~music_player();

    // Renders frames (interleaved, `channels` per frame) and logs the rows.
    // The song loops forever, so this always fills the whole buffer.
    void render(std::int16_t* out, std::size_t frames);

    // Status of the row playing at the end of the rendered audio.
    music_status status() const { return current_; }
    // Status of the row that was playing at rendered frame `frame`
    // (as far back as the log reaches).
    music_status status_at(std::uint64_t frame) const;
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
    struct row_start {
        std::uint64_t frame;
        music_status status;
    };
    // The latest row starts, oldest overwritten first: a fixed ring, so
    // that rendering never allocates (it may run in an audio callback).
    // 1024 rows are ten seconds even at the fastest tempo and speed.
    static constexpr std::size_t log_capacity = 1024;
    std::array<row_start, log_capacity> log_{};
    std::size_t log_count_ = 0;  // row starts written so far
    const row_start& logged(std::size_t k) const { return log_[k % log_capacity]; }
};

}  // namespace platform
