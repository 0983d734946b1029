/*
 * Turns an in-memory song into the bytes of an Extended Module file. validate checks names,
 * envelopes, samples, instruments, orders and every cell against the format's ranges, and throws
 * error at the first problem. serialise runs validate first. It then writes the header, the fixed
 * order table, each pattern packed cell by cell, and each instrument with its sample headers and
 * delta-coded sample data, all through byte_output. write_file saves those bytes, note() and the
 * other helpers build cell values, and make_simple_song builds a small song that has already
 * passed validate.
 */
#include "tools/xm/xm_writer.h"

#include <cstring>
#include <fstream>
#include <limits>
#include <string>

namespace xm {
namespace {

// Sizes of the fixed parts of the file, as FastTracker 2 writes them.
constexpr std::uint32_t header_size = 276;  // counted from offset 60
// The pattern header is this length field (4 bytes), the packing type (1), the row count (2) and
// the packed size (2): 9 bytes in all.
constexpr std::uint32_t pattern_header_size = 9;
// This size is counted from the instrument's own size field. write_instrument pads with zeros up
// to it after its last real field.
constexpr std::uint32_t instrument_header_size = 263;  // incl. the unused MIDI bytes
// Each sample header is length, loop start and loop length (4 bytes each), then volume, finetune,
// type, panning, relative note and a reserved byte (1 each), then a 22-byte name: 40 bytes.
constexpr std::uint32_t sample_header_size = 40;
// The module and tracker names take 20-byte fields, and instrument and sample names take 22-byte
// fields.
constexpr std::size_t name_length = 20;
constexpr std::size_t item_name_length = 22;

// Bits of the flag byte that starts a packed cell.
constexpr std::uint8_t packed = 0x80;
// Each has_ bit means the matching byte follows the flag byte, always in the order note,
// instrument, volume, effect, parameter.
constexpr std::uint8_t has_note = 0x01;
constexpr std::uint8_t has_instrument = 0x02;
constexpr std::uint8_t has_volume = 0x04;
constexpr std::uint8_t has_effect = 0x08;
constexpr std::uint8_t has_parameter = 0x10;

// Every check reports through this function, so callers see xm::error with a message that names
// the faulty item.
[[noreturn]] void fail(const std::string& message) { throw error(message); }

// Gives the location text for cell errors, for example "pattern 3, row 12, channel 5".
std::string where_cell(std::size_t pattern_index, int row, int channel) {
    return "pattern " + std::to_string(pattern_index) + ", row " + std::to_string(row) + ", channel " +
           std::to_string(channel);
}

// Refuses names too long for their fixed field, since text() would cut them, and refuses any byte
// outside 0x20..0x7E. Tabs, control bytes and every byte of a multi-byte UTF-8 character fail
// here.
void check_name(const std::string& name, std::size_t limit, const std::string& what) {
    if (name.size() > limit) {
        fail(what + " name \"" + name + "\" is longer than " + std::to_string(limit) + " characters");
    }
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) fail(what + " name \"" + name + "\" has a non-printable character");
    }
}

// A disabled envelope must leave its sustain and loop indices negative. An enabled one must have
// 2..max_envelope_points points, the first at tick 0, with values up to 64.
void check_envelope(const envelope& env, const std::string& what) {
    if (!env.enabled()) {
        if (env.sustain_point >= 0 || env.loop_start >= 0 || env.loop_end >= 0) {
            fail(what + ": sustain or loop set on an envelope without points");
        }
        return;
    }
    const int n = static_cast<int>(env.points.size());
    if (n < 2 || n > max_envelope_points) {
        fail(what + ": an envelope needs 2..12 points, not " + std::to_string(n));
    }
    if (env.points.front().tick != 0) fail(what + ": the first envelope point must be at tick 0");
    for (int i = 0; i < n; ++i) {
        if (env.points[i].value > 64) {
            fail(what + ": envelope point " + std::to_string(i) + " has value " + std::to_string(env.points[i].value) +
                 " above 64");
        }
        // Ticks must strictly rise: points at ticks 0, 8, 8 fail at point 2.
        if (i > 0 && env.points[i].tick <= env.points[i - 1].tick) {
            fail(what + ": envelope point " + std::to_string(i) + " is not later than the one before");
        }
    }
    // -1 means no sustain point and 0..n-1 picks a point. -2 or lower fails here, even though
    // as_byte would write it as 0.
    if (env.sustain_point < -1 || env.sustain_point >= n) {
        fail(what + ": sustain point " + std::to_string(env.sustain_point) + " is not a point");
    }
    // A loop's start and end are either both set or both unset. A one-point loop, where start
    // equals end, is allowed.
    if ((env.loop_start < 0) != (env.loop_end < 0)) {
        fail(what + ": an envelope loop needs both a start and an end point");
    }
    if (env.loop_start >= 0 && (env.loop_start > env.loop_end || env.loop_end >= n)) {
        fail(what + ": envelope loop " + std::to_string(env.loop_start) + ".." + std::to_string(env.loop_end) +
             " is not a range of points");
    }
}

void check_sample(const sample& s, const std::string& what) {
    check_name(s.name, item_name_length, what);
    if (s.volume > 64) fail(what + ": volume " + std::to_string(s.volume) + " is above 64");
    const std::uint64_t frames = s.pcm.size();
    const std::uint64_t bytes = s.depth == sample_depth::bits16 ? frames * 2 : frames;
    // The header stores lengths in bytes, so the limit applies to bytes. A 16-bit sample of 2^31
    // frames is 2^32 bytes, one byte past the limit.
    if (bytes > std::numeric_limits<std::uint32_t>::max()) fail(what + ": sample is too long");
    // 8-bit samples keep their values in the int16 pcm vector, and the writer does not scale them.
    // They must already lie in -128..127.
    if (s.depth == sample_depth::bits8) {
        for (std::int16_t v : s.pcm) {
            if (v < -128 || v > 127) {
                fail(what + ": 8-bit sample value " + std::to_string(v) + " is outside -128..127");
            }
        }
    }
    if (s.loop == loop_type::none) {
        if (s.loop_start != 0 || s.loop_length != 0) fail(what + ": loop bounds set on an unlooped sample");
    } else {
        if (s.loop != loop_type::forward && s.loop != loop_type::ping_pong) fail(what + ": unknown loop type");
        if (s.loop_length == 0) fail(what + ": a looped sample needs a loop length above 0");
        // Loop bounds are in frames, and the loop may end exactly at the last frame. A 128-frame
        // loop starting at frame 3072 of a 3200-frame sample passes.
        if (std::uint64_t{s.loop_start} + s.loop_length > frames) {
            fail(what + ": loop " + std::to_string(s.loop_start) + "+" + std::to_string(s.loop_length) +
                 " runs past the " + std::to_string(frames) + " frames of the sample");
        }
    }
}

void check_instrument(const instrument& ins, std::size_t index) {
    // Messages number instruments from 1, as cells do, and number samples from 0, as note_sample
    // does.
    const std::string what = "instrument " + std::to_string(index + 1);
    check_name(ins.name, item_name_length, what);
    if (ins.samples.size() > max_samples_per_instrument) {
        fail(what + ": " + std::to_string(ins.samples.size()) + " samples, at most 16 allowed");
    }
    for (std::size_t i = 0; i < ins.samples.size(); ++i) {
        check_sample(ins.samples[i], what + ", sample " + std::to_string(i));
    }
    for (std::size_t n = 0; n < ins.note_sample.size(); ++n) {
        // An entry of 0 always passes, even when the instrument has no samples. Any other entry
        // must index an existing sample.
        if (ins.note_sample[n] != 0 && ins.note_sample[n] >= ins.samples.size()) {
            fail(what + ": note " + std::to_string(n + 1) + " plays sample " + std::to_string(ins.note_sample[n]) +
                 ", which does not exist");
        }
    }
    check_envelope(ins.volume_envelope, what + " volume envelope");
    check_envelope(ins.panning_envelope, what + " panning envelope");
    // These bounds keep the vibrato bytes and the 16-bit fadeout within what the format defines.
    if (ins.vibrato_type > 3) fail(what + ": vibrato type " + std::to_string(ins.vibrato_type) + " is not 0..3");
    if (ins.vibrato_depth > 15) fail(what + ": vibrato depth above 15");
    if (ins.vibrato_rate > 63) fail(what + ": vibrato rate above 63");
    if (ins.fadeout > 0xFFF) fail(what + ": fadeout above 0xFFF");
}

// ------------------------------------------------------------ byte output
class byte_output {
public:
    // Appends integers in little-endian order: u16(0x0104) writes 04 01. u16 and u32 keep only the
    // low 16 or 32 bits of their argument.
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint32_t v) {
        u8(static_cast<std::uint8_t>(v & 0xFF));
        u8(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Always writes exactly width bytes: the string cut to width, then zero padding. "kick" in a
    // 22-byte field gives 4 letters and 18 zeros. A name that fills the field gets no terminator.
    void text(std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    std::size_t size() const { return out_.size(); }
    // Overwrites two bytes that were already written, for sizes that are only known after the
    // data. at + 1 must be below size().
    void patch_u16(std::size_t at, std::uint32_t v) {
        out_[at] = static_cast<std::uint8_t>(v & 0xFF);
        out_[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    // Moves the buffer out and leaves out_ in a moved-from state, so call this once, at the end.
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

void write_pattern(byte_output& out, const pattern& p) {
    out.u32(pattern_header_size);
    out.u8(0);  // packing type
    out.u16(static_cast<std::uint32_t>(p.rows()));
    // Records where the size field sits. start is taken after the field, so the patched size
    // counts only cell bytes.
    const std::size_t size_at = out.size();
    out.u16(0);  // packed size, filled in below
    const std::size_t start = out.size();
    for (int r = 0; r < p.rows(); ++r) {
        for (int c = 0; c < p.channels(); ++c) {
            const cell& here = p.at(r, c);
            // The top bit marks a flag byte. An empty cell is therefore the single byte 0x80, and
            // a cell with only a note and an instrument is 0x83 followed by those two bytes.
            std::uint8_t flags = packed;
            if (here.note) flags |= has_note;
            if (here.instrument) flags |= has_instrument;
            if (here.volume) flags |= has_volume;
            if (here.effect) flags |= has_effect;
            if (here.parameter) flags |= has_parameter;
            // A full cell is stored as its five bytes, without a flag byte: that
            // is shorter, and it is how FastTracker 2 stores it.
            if (flags != 0x9F) out.u8(flags);
            if (flags & has_note) out.u8(here.note);
            if (flags & has_instrument) out.u8(here.instrument);
            if (flags & has_volume) out.u8(here.volume);
            if (flags & has_effect) out.u8(here.effect);
            if (flags & has_parameter) out.u8(here.parameter);
        }
    }
    // At most 256 rows × 32 channels × 5 bytes = 40960, so the packed size fits the 16-bit field.
    out.patch_u16(size_at, static_cast<std::uint32_t>(out.size() - start));
}

void write_envelope_points(byte_output& out, const envelope& env) {
    // Always writes max_envelope_points slots of tick and value, 4 bytes each, with zeros past the
    // points in use. This keeps the header layout fixed.
    for (int i = 0; i < max_envelope_points; ++i) {
        if (i < static_cast<int>(env.points.size())) {
            out.u16(env.points[i].tick);
            out.u16(env.points[i].value);
        } else {
            out.u32(0);
        }
    }
}

// Bit 0 means on, bit 1 means sustain and bit 2 means loop. An enabled envelope with a sustain
// point and no loop gives 3.
std::uint8_t envelope_flags(const envelope& env) {
    if (!env.enabled()) return 0;
    std::uint8_t f = 1;
    if (env.sustain_point >= 0) f |= 2;
    if (env.loop_start >= 0) f |= 4;
    return f;
}

// Writes an unset index, -1, as 0. The flag byte tells whether the index is used.
std::uint8_t as_byte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v); }

void write_sample_data(byte_output& out, const sample& s) {
    // Each value is stored as its difference to the one before, wrapping in
    // the sample's own width.
    if (s.depth == sample_depth::bits16) {
        std::uint16_t old = 0;
        for (std::int16_t v : s.pcm) {
            // Unsigned arithmetic makes the wrap well defined. The 8-bit values 100, 90, -5 are
            // stored as 100, 246, 161, and summing those bytes mod 256 gives back 100, 90, 251,
            // which is -5.
            const auto now = static_cast<std::uint16_t>(v);
            out.u16(static_cast<std::uint16_t>(now - old));
            old = now;
        }
    } else {
        std::uint8_t old = 0;
        for (std::int16_t v : s.pcm) {
            const auto now = static_cast<std::uint8_t>(v);
            out.u8(static_cast<std::uint8_t>(now - old));
            old = now;
        }
    }
}

void write_instrument(byte_output& out, const instrument& ins) {
    // The layout is the header, then every sample header, then every sample's data in the same
    // order. The length field in each sample header gives the size of its data block.
    const std::size_t start = out.size();
    out.u32(instrument_header_size);
    out.text(ins.name, item_name_length);
    out.u8(0);  // instrument type
    out.u16(static_cast<std::uint32_t>(ins.samples.size()));
    out.u32(sample_header_size);
    for (std::uint8_t s : ins.note_sample) out.u8(s);
    write_envelope_points(out, ins.volume_envelope);
    write_envelope_points(out, ins.panning_envelope);
    // The point counts, then the sustain and loop indices, follow both point tables. Unset indices
    // are written as 0 through as_byte.
    out.u8(static_cast<std::uint8_t>(ins.volume_envelope.points.size()));
    out.u8(static_cast<std::uint8_t>(ins.panning_envelope.points.size()));
    out.u8(as_byte(ins.volume_envelope.sustain_point));
    out.u8(as_byte(ins.volume_envelope.loop_start));
    out.u8(as_byte(ins.volume_envelope.loop_end));
    out.u8(as_byte(ins.panning_envelope.sustain_point));
    out.u8(as_byte(ins.panning_envelope.loop_start));
    out.u8(as_byte(ins.panning_envelope.loop_end));
    out.u8(envelope_flags(ins.volume_envelope));
    out.u8(envelope_flags(ins.panning_envelope));
    out.u8(ins.vibrato_type);
    out.u8(ins.vibrato_sweep);
    out.u8(ins.vibrato_depth);
    out.u8(ins.vibrato_rate);
    out.u16(ins.fadeout);
    // The rest of the header (FastTracker 2's unused MIDI settings) is zero.
    out.zeros(instrument_header_size - (out.size() - start));

    for (const sample& s : ins.samples) {
        // Lengths and loop bounds are stored in bytes, so 16-bit frames count double. A 128-frame
        // loop at frame 3072 is written as 6144 and 256.
        const std::uint32_t unit = s.depth == sample_depth::bits16 ? 2 : 1;
        const bool looped = s.loop != loop_type::none;
        out.u32(static_cast<std::uint32_t>(s.pcm.size()) * unit);
        // An unlooped sample writes zero loop bounds. validate has already required them to be
        // zero.
        out.u32(looped ? s.loop_start * unit : 0);
        out.u32(looped ? s.loop_length * unit : 0);
        out.u8(s.volume);
        out.u8(static_cast<std::uint8_t>(s.finetune));
        // The low bits hold the loop type and 0x10 marks 16-bit data.
        out.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.loop) |
                                         (s.depth == sample_depth::bits16 ? 0x10 : 0)));
        out.u8(s.panning);
        out.u8(static_cast<std::uint8_t>(s.relative_note));
        out.u8(0);  // reserved
        out.text(s.name, item_name_length);
    }
    for (const sample& s : ins.samples) write_sample_data(out, s);
}

}  // namespace

// ------------------------------------------------------------------ notes
std::uint8_t note(int semitone, int octave) {
    // Note 1 is C-0. Semitone 0 in octave 4 gives 1 + 48 = 49 (C-4), and B-7 gives 96, one below
    // key_off.
    if (semitone < 0 || semitone > 11) fail("semitone " + std::to_string(semitone) + " is not 0..11");
    if (octave < 0 || octave > 7) fail("octave " + std::to_string(octave) + " is not 0..7");
    return static_cast<std::uint8_t>(1 + octave * 12 + semitone);
}

std::uint8_t note(std::string_view name) {
    // "===" and "^^^" both mean key off. Every other name has exactly three characters: a letter,
    // then '-', '#' or 'b', then an octave digit.
    if (name == "===" || name == "^^^") return key_off;
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (name.size() != 3) fail("note name " + quoted + " is not of the form C-4, F#3 or Bb2");
    // Indexed by letter - 'A', so 'C' picks entry 2, which is semitone 0.
    static constexpr int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = name[0];
    if (letter < 'A' || letter > 'G') fail("note name " + quoted + " does not start with A..G");
    int semitone = base[letter - 'A'];
    switch (name[1]) {
        case '-': break;
        case '#': ++semitone; break;
        case 'b': --semitone; break;
        default: fail("note name " + quoted + " has no '-', '#' or 'b' after the letter");
    }
    if (name[2] < '0' || name[2] > '7') fail("note name " + quoted + " has an octave outside 0..7");
    int octave = name[2] - '0';
    // Sharps and flats can cross an octave. Cb4 gives semitone -1 and becomes B-3, while B#3 gives
    // 12 and becomes C-4.
    if (semitone < 0) {
        semitone += 12;
        --octave;
    }
    if (semitone > 11) {
        semitone -= 12;
        ++octave;
    }
    // Cb0 (octave -1) and B#7 (octave 8) fail here.
    if (octave < 0 || octave > 7) fail("note " + quoted + " is outside C-0..B-7");
    return note(semitone, octave);
}

std::uint8_t pattern_break_parameter(int row) {
    if (row < 0 || row > 63) fail("a pattern break can only go to rows 0..63, not " + std::to_string(row));
    // The row is stored as binary-coded decimal: row 37 gives 0x37 and row 9 gives 0x09.
    return static_cast<std::uint8_t>(((row / 10) << 4) | (row % 10));
}

char effect_letter(std::uint8_t effect_number) {
    // 0..9 print as digits and 10 upward as letters from 'A', so 15 gives 'F'.
    if (effect_number < 10) return static_cast<char>('0' + effect_number);
    if (effect_number <= effect::last) return static_cast<char>('A' + (effect_number - 10));
    fail("effect number " + std::to_string(effect_number) + " is above 35");
}

// ---------------------------------------------------------------- pattern
pattern::pattern(int rows, int channels) : rows_(rows), channels_(channels) {
    // A pattern must have 1..max_rows rows and 1..max_channels channels.
    if (rows < 1 || rows > max_rows) fail("a pattern has 1..256 rows, not " + std::to_string(rows));
    if (channels < 1 || channels > max_channels) {
        fail("a pattern has 1..32 channels, not " + std::to_string(channels));
    }
    // Cells are stored row by row in one vector.
    cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(channels));
}

cell& pattern::at(int row, int channel) {
    // Delegates to the const overload so that the bounds check lives in one place. The cast only
    // removes const from a cell of a pattern that is not const.
    return const_cast<cell&>(static_cast<const pattern&>(*this).at(row, channel));
}

const cell& pattern::at(int row, int channel) const {
    // Out-of-range access throws std::out_of_range, not xm::error.
    if (row < 0 || row >= rows_ || channel < 0 || channel >= channels_) {
        throw std::out_of_range("cell (row " + std::to_string(row) + ", channel " + std::to_string(channel) +
                                ") is outside a pattern of " + std::to_string(rows_) + " rows and " +
                                std::to_string(channels_) + " channels");
    }
    // In a 10-channel pattern, row 2, channel 3 is index 2 × 10 + 3 = 23.
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(channels_) +
                  static_cast<std::size_t>(channel)];
}

// ----------------------------------------------------------------- module
void validate(const song& m) {
    check_name(m.name, name_length, "module");
    check_name(m.tracker_name, name_length, "tracker");
    // The channel count must be even: 10 passes, 9 fails.
    if (m.channels < 2 || m.channels > max_channels || m.channels % 2 != 0) {
        fail("the channel count must be even and 2..32, not " + std::to_string(m.channels));
    }
    if (m.patterns.empty() || m.patterns.size() > max_patterns) {
        fail("a module has 1..256 patterns, not " + std::to_string(m.patterns.size()));
    }
    if (m.orders.empty() || m.orders.size() > max_orders) {
        fail("the order list has 1..256 entries, not " + std::to_string(m.orders.size()));
    }
    for (std::size_t i = 0; i < m.orders.size(); ++i) {
        // Every order entry must name an existing pattern. Patterns that no order plays are
        // allowed.
        if (m.orders[i] >= m.patterns.size()) {
            fail("order position " + std::to_string(i) + " plays pattern " + std::to_string(m.orders[i]) +
                 ", but there are only " + std::to_string(m.patterns.size()) + " patterns");
        }
    }
    if (m.restart_position < 0 || m.restart_position >= static_cast<int>(m.orders.size())) {
        fail("restart position " + std::to_string(m.restart_position) + " is not an order position");
    }
    if (m.speed < 1 || m.speed > 31) fail("speed " + std::to_string(m.speed) + " is not 1..31");
    if (m.tempo < 32 || m.tempo > 255) fail("tempo " + std::to_string(m.tempo) + " is not 32..255");
    if (m.instruments.size() > max_instruments) {
        fail(std::to_string(m.instruments.size()) + " instruments, at most 128 allowed");
    }
    for (std::size_t i = 0; i < m.instruments.size(); ++i) check_instrument(m.instruments[i], i);

    for (std::size_t p = 0; p < m.patterns.size(); ++p) {
        const pattern& pat = m.patterns[p];
        if (pat.channels() != m.channels) {
            fail("pattern " + std::to_string(p) + " has " + std::to_string(pat.channels()) + " channels, the module " +
                 std::to_string(m.channels));
        }
        for (int r = 0; r < pat.rows(); ++r) {
            for (int c = 0; c < pat.channels(); ++c) {
                const cell& here = pat.at(r, c);
                if (here.note > key_off) {
                    fail(where_cell(p, r, c) + ": note " + std::to_string(here.note) + " is not 0..97");
                }
                // Instrument 0 means none, and numbering starts at 1, so the largest allowed
                // number equals the instrument count.
                if (here.instrument > m.instruments.size()) {
                    fail(where_cell(p, r, c) + ": instrument " + std::to_string(here.instrument) + " does not exist (" +
                         std::to_string(m.instruments.size()) + " instruments)");
                }
                // 0 means an empty volume column, and in XM 0x10..0x50 set volume 0..64. Bytes
                // 0x01..0x0F and 0x51..0x5F are refused.
                if ((here.volume > 0 && here.volume < 0x10) || (here.volume > 0x50 && here.volume < 0x60)) {
                    fail(where_cell(p, r, c) + ": volume column byte " + std::to_string(here.volume) +
                         " means nothing");
                }
                if (here.effect > effect::last) {
                    fail(where_cell(p, r, c) + ": effect " + std::to_string(here.effect) + " is not 0..35");
                }
            }
        }
    }
}

std::vector<std::uint8_t> serialise(const song& m) {
    // Validation runs before any byte is written, so an invalid song produces no output at all.
    validate(m);
    byte_output out;
    out.text("Extended Module: ", 17);
    out.text(m.name, name_length);
    out.u8(0x1A);
    out.text(m.tracker_name, name_length);
    out.u16(0x0104);
    // The 60 bytes before this field are 17 + 20 + 1 + 20 + 2. The size 276 is this field (4) plus
    // eight 16-bit fields (16) plus the 256-byte order table.
    out.u32(header_size);
    out.u16(static_cast<std::uint32_t>(m.orders.size()));
    out.u16(static_cast<std::uint32_t>(m.restart_position));
    out.u16(static_cast<std::uint32_t>(m.channels));
    out.u16(static_cast<std::uint32_t>(m.patterns.size()));
    out.u16(static_cast<std::uint32_t>(m.instruments.size()));
    out.u16(m.linear_frequencies ? 1 : 0);
    out.u16(static_cast<std::uint32_t>(m.speed));
    out.u16(static_cast<std::uint32_t>(m.tempo));
    // The order table always takes max_orders bytes, with zeros past the used entries, so
    // header_size does not change.
    for (std::size_t i = 0; i < max_orders; ++i) out.u8(i < m.orders.size() ? m.orders[i] : 0);
    for (const pattern& p : m.patterns) write_pattern(out, p);
    for (const instrument& ins : m.instruments) write_instrument(out, ins);
    return out.take();
}

void write_file(const song& module, const std::filesystem::path& path) {
    // Serialising first means an invalid song throws before the file is opened or truncated.
    const std::vector<std::uint8_t> bytes = serialise(module);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot open " + path.string() + " for writing");
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // close() flushes the stream. Checking the stream afterwards catches write errors that only
    // show up on that flush.
    f.close();
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

// ------------------------------------------------------------ simple song
song make_simple_song(const simple_song& shape) {
    song m;
    m.name = "simple song";
    m.channels = shape.channels;
    m.speed = shape.speed;
    m.tempo = shape.tempo;
    m.restart_position = shape.restart_position;

    // A square wave of period 32 (C-4 at the sample's own rate), cut after
    // 1024 frames with a short fade so the blip does not click.
    sample blip;
    blip.name = "blip";
    // Builds a square wave of period 32 at level ±60, full for 896 frames and then ramped down. At
    // frame 960 the fade is 64, giving 30. At frame 1023 the fade is 1, and integer division gives
    // 0.
    for (int i = 0; i < 1024; ++i) {
        const int level = (i % 32) < 16 ? 60 : -60;
        const int fade = i < 896 ? 128 : (1024 - i);
        blip.pcm.push_back(static_cast<std::int16_t>(level * fade / 128));
    }
    instrument ins;
    ins.name = "blip";
    ins.samples.push_back(std::move(blip));
    m.instruments.push_back(std::move(ins));

    // This check runs after the instrument is built but before any pattern exists.
    if (shape.patterns < 1 || shape.patterns > max_patterns) {
        fail("a simple song has 1..256 patterns, not " + std::to_string(shape.patterns));
    }
    static constexpr std::uint8_t tune[4] = {49, 53, 56, 61};  // C-4 E-4 G-4 C-5
    for (int p = 0; p < shape.patterns; ++p) {
        const auto rows_it = shape.rows_of_pattern.find(p);
        pattern pat(rows_it == shape.rows_of_pattern.end() ? shape.rows : rows_it->second, shape.channels);
        // Channel 0 gets a note every fourth row: rows 0, 4, 8 and 12 play C-4, E-4, G-4 and C-5,
        // and the cycle then repeats.
        for (int r = 0; r < pat.rows(); r += 4) {
            pat.at(r, 0) = cell{.note = tune[(r / 4) % 4], .instrument = 1};
        }
        if (const auto b = shape.break_at_row.find(p); b != shape.break_at_row.end()) {
            if (b->second < 0 || b->second >= pat.rows()) {
                fail("break row " + std::to_string(b->second) + " is outside pattern " + std::to_string(p));
            }
            // The break goes in the last channel, with parameter 0, so the next order position
            // starts at row 0.
            cell& here = pat.at(b->second, shape.channels - 1);
            here.effect = effect::pattern_break;
            here.parameter = 0;
        }
        m.patterns.push_back(std::move(pat));
        // Each pattern is played once, in the order it was made.
        m.orders.push_back(static_cast<std::uint8_t>(p));
    }
    // Catches bad channel, speed, tempo or restart values taken from the shape.
    validate(m);
    return m;
}

}  // namespace xm
