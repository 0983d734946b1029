// Writer for Extended Modules (FastTracker 2 "XM", format version 1.04).
//
// Build a xm::song in memory (patterns of cells, instruments with their
// samples), then turn it into the bytes of an .xm file with xm::serialise
// or straight into a file with xm::write_file. Everything is checked before
// a single byte is produced; a module that FastTracker 2 could not hold
// raises xm::error with a message that names the offending part.
//
//   xm::song m;
//   m.name = "tiny";
//   m.channels = 2;
//   m.instruments.push_back(xm::instrument{.name = "blip", .samples = {blip}});
//   xm::pattern p(64, m.channels);
//   p.at(0, 0) = xm::cell{.note = xm::note("C-4"), .instrument = 1};
//   m.patterns.push_back(p);
//   m.orders = {0};
//   std::vector<std::uint8_t> bytes = xm::serialise(m);
//
// For tests that only need "some song with this shape", make_simple_song
// builds one in a line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xm {

// Any module that cannot be written as a valid XM file.
class error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// ---------------------------------------------------------------- limits
inline constexpr int max_channels = 32;
inline constexpr int max_rows = 256;
inline constexpr int max_patterns = 256;
inline constexpr int max_orders = 256;
inline constexpr int max_instruments = 128;
inline constexpr int max_samples_per_instrument = 16;
inline constexpr int max_envelope_points = 12;

// ----------------------------------------------------------------- notes
// Note column: 0 is empty, 1..96 are C-0..B-7, 97 releases the note.
inline constexpr std::uint8_t no_note = 0;
inline constexpr std::uint8_t lowest_note = 1;    // C-0
inline constexpr std::uint8_t highest_note = 96;  // B-7
inline constexpr std::uint8_t key_off = 97;

// The note number of a name as trackers print it: "C-4", "F#3", "Bb2",
// "===" or "^^^" for a key-off. Throws xm::error on anything else.
std::uint8_t note(std::string_view name);
// Note number from a semitone within the octave (0 = C .. 11 = B) and the
// octave 0..7.
std::uint8_t note(int semitone, int octave);

// --------------------------------------------------------- volume column
// The byte as stored: 0 empty, 0x10..0x50 set volume 0..64, 0x60..0xFF the
// volume-column effects (slides, vibrato, panning, tone portamento).
inline constexpr std::uint8_t set_volume(int volume) { return static_cast<std::uint8_t>(0x10 + volume); }
inline constexpr std::uint8_t set_panning(int panning_0_to_15) {
    return static_cast<std::uint8_t>(0xC0 + panning_0_to_15);
}

// --------------------------------------------------------------- effects
// Effect numbers as stored: 0..9 for '0'..'9', 10..35 for 'A'..'Z'.
namespace effect {
inline constexpr std::uint8_t arpeggio = 0x00;
inline constexpr std::uint8_t porta_up = 0x01;
inline constexpr std::uint8_t porta_down = 0x02;
inline constexpr std::uint8_t tone_porta = 0x03;
inline constexpr std::uint8_t vibrato = 0x04;
inline constexpr std::uint8_t volume_slide = 0x0A;
inline constexpr std::uint8_t position_jump = 0x0B;      // Bxx
inline constexpr std::uint8_t set_volume = 0x0C;         // Cxx
inline constexpr std::uint8_t pattern_break = 0x0D;      // Dxx, decimal row
inline constexpr std::uint8_t extended = 0x0E;           // Exy
inline constexpr std::uint8_t speed_tempo = 0x0F;        // Fxx
inline constexpr std::uint8_t set_global_volume = 0x10;  // Gxx
inline constexpr std::uint8_t key_off = 0x14;            // Kxx
inline constexpr std::uint8_t set_panning = 0x08;        // 8xx
inline constexpr std::uint8_t sync = 0x20;               // Wxx, not used by FT2
inline constexpr std::uint8_t last = 35;                 // 'Z'
}  // namespace effect

// Dxx stores the target row as two decimal digits: row 32 is 0x32.
std::uint8_t pattern_break_parameter(int row);
// The letter a tracker shows for an effect number ('0'..'9', 'A'..'Z').
char effect_letter(std::uint8_t effect_number);

// One channel of one row.
struct cell {
    std::uint8_t note = no_note;
    std::uint8_t instrument = 0;  // 0 none, 1..128
    std::uint8_t volume = 0;      // volume column byte, see set_volume
    std::uint8_t effect = 0;      // 0..35; effect 0 with parameter 0 is none
    std::uint8_t parameter = 0;

    bool empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && parameter == 0; }
    friend bool operator==(const cell&, const cell&) = default;
};

// rows x channels cells, row-major.
class pattern {
public:
    pattern(int rows, int channels);  // throws xm::error outside 1..256 / 1..32

    int rows() const { return rows_; }
    int channels() const { return channels_; }
    cell& at(int row, int channel);
    const cell& at(int row, int channel) const;

    friend bool operator==(const pattern&, const pattern&) = default;

private:
    int rows_;
    int channels_;
    std::vector<cell> cells_;
};

// ---------------------------------------------------------------- samples
enum class loop_type : std::uint8_t { none = 0, forward = 1, ping_pong = 2 };
enum class sample_depth : std::uint8_t { bits8, bits16 };

struct sample {
    std::string name{};  // up to 22 characters
    sample_depth depth = sample_depth::bits8;
    // One value per sample frame. For 8-bit samples every value must lie in
    // -128..127; it is stored as one byte.
    std::vector<std::int16_t> pcm{};
    loop_type loop = loop_type::none;
    std::uint32_t loop_start = 0;   // in frames
    std::uint32_t loop_length = 0;  // in frames; > 0 when looped
    std::uint8_t volume = 64;       // 0..64
    std::int8_t finetune = 0;       // 1/128 semitone steps
    std::uint8_t panning = 128;     // 0 left .. 255 right
    std::int8_t relative_note = 0;  // semitones; 0 plays 8363 Hz at C-4
};

// ------------------------------------------------------------ instruments
struct envelope_point {
    std::uint16_t tick = 0;   // ticks from the note start, rising
    std::uint16_t value = 0;  // 0..64
    friend bool operator==(const envelope_point&, const envelope_point&) = default;
};

// An envelope is on when it has points (2..12 of them).
struct envelope {
    std::vector<envelope_point> points{};
    int sustain_point = -1;  // index of the held point, or -1
    int loop_start = -1;     // loop between two point indices, or -1
    int loop_end = -1;

    bool enabled() const { return !points.empty(); }
};

struct instrument {
    std::string name{};             // up to 22 characters
    std::vector<sample> samples{};  // 0..16
    // Which sample (index into samples) each of the 96 notes plays.
    std::array<std::uint8_t, 96> note_sample{};
    envelope volume_envelope{};
    envelope panning_envelope{};
    std::uint8_t vibrato_type = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
    std::uint8_t vibrato_sweep = 0;
    std::uint8_t vibrato_depth = 0;  // 0..15
    std::uint8_t vibrato_rate = 0;   // 0..63
    std::uint16_t fadeout = 0;       // 0..0xFFF, volume lost per tick after key-off
};

// ----------------------------------------------------------------- module
struct song {
    std::string name{};                      // up to 20 characters
    std::string tracker_name = "xm_writer";  // up to 20 characters
    int channels = 8;                        // even, 2..32
    std::vector<std::uint8_t> orders{};      // 1..256 pattern numbers
    int restart_position = 0;                // index into orders
    bool linear_frequencies = true;
    int speed = 6;                          // ticks per row, 1..31
    int tempo = 125;                        // beats per minute, 32..255 (2/5 x tempo ticks a second)
    std::vector<pattern> patterns{};        // 1..256
    std::vector<instrument> instruments{};  // 0..128
};

// Checks the whole module; throws xm::error naming the first problem found.
void validate(const song& module);

// The bytes of the .xm file. Throws xm::error when validate would.
std::vector<std::uint8_t> serialise(const song& module);

// Serialises and writes the file; throws std::runtime_error when the file
// cannot be written.
void write_file(const song& module, const std::filesystem::path& path);

// --------------------------------------------------- quick songs for tests
// A small playable song: `patterns` patterns played once each in order, a
// short square-wave blip on channel 0 on every fourth row. rows_of_pattern
// overrides the row count of single patterns; break_at_row puts a pattern
// break to row 0 of the next position (D00) on the given row of a pattern.
struct simple_song {
    int patterns = 4;
    int rows = 64;
    int channels = 2;
    int speed = 6;
    int tempo = 125;
    int restart_position = 0;
    std::map<int, int> rows_of_pattern{};  // pattern index -> rows
    std::map<int, int> break_at_row{};     // pattern index -> row carrying D00
};
song make_simple_song(const simple_song& shape);

}  // namespace xm
