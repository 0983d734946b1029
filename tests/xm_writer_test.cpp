// The XM writer is checked by what two independent players make of its
// files: libopenmpt and libxmp must both load them, agree on the order list,
// the rows of every position, the path the song takes through its rows and
// its length, and read back the notes, samples and envelopes that went in.
#include "tools/xm/xm_writer.h"

#include <gtest/gtest.h>
#include <xmp.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Visit = std::pair<int, int>;  // order position, row

// Holds what one player reports about a module, so the two players' reports can be compared field
// by field and against what was written.
struct Timeline {
    std::vector<int> orders;          // pattern of each order position
    std::vector<int> rows_per_order;  // rows of the pattern at each position
    std::vector<Visit> visited;       // rows in the order they are played
    double seconds = 0;               // until the song ends or loops
    double estimated_seconds = 0;     // the player's own estimate, if it has one
};

// Loads with libopenmpt, reads the order list and each position's pattern rows, and takes the
// player's duration. It then renders the song to record the path of rows.
Timeline openmpt_timeline(const std::vector<std::uint8_t>& bytes) {
    openmpt::module mod(bytes);
    Timeline t;
    for (int i = 0; i < mod.get_num_orders(); ++i) {
        t.orders.push_back(mod.get_order_pattern(i));
        t.rows_per_order.push_back(mod.get_pattern_num_rows(mod.get_order_pattern(i)));
    }
    t.seconds = mod.get_duration_seconds();
    // Render in 2 ms pieces (a row lasts at least 10 ms here) and note every
    // row the player passes. At 48 kHz the ticks of these tempos are whole
    // numbers of samples, so the song's end falls on a known sample; pieces
    // that reach it already show the wrap to the restart position.
    constexpr int rate = 48000;
    // 96 mono frames at 48000 Hz make the 2 ms piece.
    std::vector<float> buffer(96);
    // Converts the song's end to samples; for example, a song of 23.04 s ends at sample 1105920.
    const auto song_end = static_cast<std::size_t>(std::llround(t.seconds * rate));
    std::size_t rendered = 0;
    // Stops while a whole piece still fits before the end, so no recorded visit comes from after
    // the wrap to the restart position.
    while (rendered + buffer.size() < song_end) {
        const std::size_t n = mod.read(rate, buffer.size(), buffer.data());
        // A read of zero frames means the player has stopped. Breaking here keeps the loop from
        // spinning without progress.
        if (n == 0) break;
        rendered += n;
        // The position is sampled after each piece, and repeats of the last entry are dropped, so
        // visited lists each row once per pass. Rows of at least 10 ms cannot fall between two
        // samples.
        const Visit now{mod.get_current_order(), mod.get_current_row()};
        if (t.visited.empty() || t.visited.back() != now) t.visited.push_back(now);
    }
    return t;
}

// Owns a libxmp context for the length of a test and tears it down in reverse: player, then
// module, then context.
struct XmpContext {
    xmp_context ctx = xmp_create_context();
    ~XmpContext() {
        xmp_end_player(ctx);
        xmp_release_module(ctx);
        xmp_free_context(ctx);
    }
};

// Loads the bytes into a fresh context; the module stays loaded while the
// returned context lives.
std::unique_ptr<XmpContext> xmp_load(const std::vector<std::uint8_t>& bytes) {
    auto c = std::make_unique<XmpContext>();
    const int rc = xmp_load_module_from_memory(c->ctx, bytes.data(), static_cast<long>(bytes.size()));
    // EXPECT rather than ASSERT: gtest's ASSERT macros cannot be used in a function that returns a
    // value. The failure is recorded, and nullptr lets callers stop.
    EXPECT_EQ(rc, 0) << "libxmp refused the module";
    if (rc != 0) return nullptr;
    return c;
}

// Plays the module frame by frame with libxmp and records the same order list, rows and path as
// the libopenmpt version. The length is summed from frame times.
Timeline xmp_timeline(const std::vector<std::uint8_t>& bytes) {
    Timeline t;
    auto c = xmp_load(bytes);
    if (!c) return t;
    xmp_module_info mi{};
    xmp_get_module_info(c->ctx, &mi);
    // len is the number of order positions, xxo maps each position to a pattern, and xxp gives
    // that pattern's row count.
    for (int i = 0; i < mi.mod->len; ++i) {
        t.orders.push_back(mi.mod->xxo[i]);
        t.rows_per_order.push_back(mi.mod->xxp[mi.mod->xxo[i]]->rows);
    }
    // Only frame information is read, never audio, so a low mono rate is enough.
    EXPECT_EQ(xmp_start_player(c->ctx, 8000, XMP_FORMAT_MONO), 0);
    xmp_frame_info fi{};
    std::int64_t microseconds = 0;
    // The frame cap ends the loop even if the song never reports a loop.
    for (int frame = 0; frame < 1'000'000; ++frame) {
        if (xmp_play_frame(c->ctx) != 0) break;
        xmp_get_frame_info(c->ctx, &fi);
        // Breaking before adding the frame's time keeps the first frame of the repeat out of the
        // total. This matches a length measured up to the end of the song.
        if (fi.loop_count > 0) break;
        microseconds += fi.frame_time;
        const Visit now{fi.pos, fi.row};
        if (t.visited.empty() || t.visited.back() != now) t.visited.push_back(now);
    }
    t.seconds = static_cast<double>(microseconds) / 1e6;
    // Uses the frame information from the last call, with total_time taken as milliseconds.
    t.estimated_seconds = fi.total_time / 1000.0;
    return t;
}

// Writes the module once and gives the same bytes to both players. Both must report the written
// orders and rows and the same path, and agree within 5 ms on the length, including libxmp's own
// estimate.
void expect_same_in_both_players(const xm::song& m) {
    const std::vector<std::uint8_t> bytes = xm::serialise(m);
    const Timeline a = openmpt_timeline(bytes);
    const Timeline b = xmp_timeline(bytes);

    std::vector<int> written_orders(m.orders.begin(), m.orders.end());
    std::vector<int> written_rows;
    // The expected row count at each position is that of the pattern the order names, so a pattern
    // that is used twice is counted twice.
    for (std::uint8_t p : m.orders) written_rows.push_back(m.patterns[p].rows());
    EXPECT_EQ(a.orders, written_orders);
    EXPECT_EQ(b.orders, written_orders);
    EXPECT_EQ(a.rows_per_order, written_rows);
    EXPECT_EQ(b.rows_per_order, written_rows);
    EXPECT_EQ(a.visited, b.visited);
    EXPECT_NEAR(a.seconds, b.seconds, 0.005);
    EXPECT_NEAR(a.seconds, b.estimated_seconds, 0.005);
    // Guards against both players agreeing on an empty song.
    EXPECT_GT(a.seconds, 0.0);
}

// Seconds a song takes when every row is played once: rows x speed ticks at
// 2/5 x tempo ticks a second.
double plain_seconds(int rows, int speed, int tempo) { return rows * speed * 2.5 / tempo; }

// True only when `to` directly follows `from`. Since repeated entries were dropped, adjacent
// entries are successive rows, and a missing step means a jump or break went elsewhere.
bool contains_step(const std::vector<Visit>& visited, Visit from, Visit to) {
    for (std::size_t i = 0; i + 1 < visited.size(); ++i) {
        if (visited[i] == from && visited[i + 1] == to) return true;
    }
    return false;
}

// ------------------------------------------------------------ samples
xm::sample make_sample(xm::sample_depth depth, xm::loop_type loop, int frames, int seed) {
    xm::sample s;
    s.name = "s" + std::to_string(seed);
    s.depth = depth;
    // The value range follows the depth, so 8-bit samples stay inside what their depth can hold.
    const int lo = depth == xm::sample_depth::bits16 ? -32768 : -128;
    const int hi = depth == xm::sample_depth::bits16 ? 32767 : 127;
    // The seed is mixed into the starting state, so each seed draws a different sequence.
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < frames; ++i) {
        state = state * 1664525u + 1013904223u;
        int v;
        // Every group of four frames is lowest, highest, then two random values.
        switch (i % 4) {  // extremes next to each other make the deltas wrap
            case 0: v = lo; break;
            case 1: v = hi; break;
            default: v = lo + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
        }
        s.pcm.push_back(static_cast<std::int16_t>(v));
    }
    s.loop = loop;
    // A loop covers the middle half; for example, 640 frames give start 160 and length 320, ending
    // at frame 480.
    if (loop != xm::loop_type::none) {
        s.loop_start = static_cast<std::uint32_t>(frames / 4);
        s.loop_length = static_cast<std::uint32_t>(frames / 2);
    }
    // Every header field varies with the seed, so a sample read back in the wrong slot shows up.
    // For example, seed 3 gives volume 23, finetune -48, relative note 1 and panning 120.
    s.volume = static_cast<std::uint8_t>(20 + seed);
    s.finetune = static_cast<std::int8_t>(-16 * seed);
    s.relative_note = static_cast<std::int8_t>(seed - 2);
    s.panning = static_cast<std::uint8_t>(40 * seed);
    return s;
}

// Builds six instruments, one for each depth and loop kind, with seeds 1 to 6 and 640 to 840
// frames. The last instrument also has a second sample, envelopes, fadeout and vibrato.
xm::song song_with_sample_kinds() {
    xm::song m = xm::make_simple_song({.patterns = 3, .rows = 32, .channels = 4, .restart_position = 1});
    // Drops the instruments make_simple_song made, so the instrument numbers 1 to 6 below are
    // exactly the six kinds.
    m.instruments.clear();
    int seed = 1;
    for (auto depth : {xm::sample_depth::bits8, xm::sample_depth::bits16}) {
        for (auto loop : {xm::loop_type::none, xm::loop_type::forward, xm::loop_type::ping_pong}) {
            xm::instrument ins;
            ins.name = "kind " + std::to_string(seed);
            ins.samples.push_back(make_sample(depth, loop, 600 + 40 * seed, seed));
            m.instruments.push_back(std::move(ins));
            ++seed;
        }
    }
    // A second sample in the last instrument, played by the upper notes.
    m.instruments.back().samples.push_back(make_sample(xm::sample_depth::bits8, xm::loop_type::forward, 300, 7));
    // Note indexes 60 to 95 map to the second sample; in the table below, entry n is note n + 1.
    for (std::size_t n = 60; n < 96; ++n) m.instruments.back().note_sample[n] = 1;
    // The volume envelope has a sustain point and the panning envelope a loop over all three
    // points, so both flags and their indexes are written.
    m.instruments.back().volume_envelope = {.points = {{0, 0}, {4, 64}, {20, 40}, {60, 0}}, .sustain_point = 2};
    m.instruments.back().panning_envelope = {.points = {{0, 10}, {8, 54}, {16, 32}}, .loop_start = 0, .loop_end = 2};
    m.instruments.back().fadeout = 0x200;
    m.instruments.back().vibrato_type = 1;
    m.instruments.back().vibrato_sweep = 9;
    m.instruments.back().vibrato_depth = 5;
    m.instruments.back().vibrato_rate = 33;

    for (int p = 0; p < 3; ++p) {
        for (int r = 0; r < 32; r += 2) {
            // Every second row of channel 1 plays a rising note, and the instrument cycles with
            // the pattern as offset. For example, pattern 2, row 30 gives instrument 6 with note
            // 67, which plays its second sample.
            const int ins = 1 + (r / 2 + p) % 6;
            m.patterns[p].at(r, 1) =
                xm::cell{.note = static_cast<std::uint8_t>(37 + r), .instrument = static_cast<std::uint8_t>(ins)};
        }
        m.patterns[p].at(30, 2) = xm::cell{.note = xm::key_off};
    }
    return m;
}

// ---------------------------------------------------------------- shapes
struct Shape {
    const char* name;
    std::function<xm::song()> build;
    // The expected length counts the rows actually played, as plain_seconds does.
    double seconds;                              // expected length, every row counted once
    std::vector<std::pair<Visit, Visit>> steps;  // jumps the song must take
    // Lets gtest print a shape by its name instead of its bytes.
    friend void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }
};

// Each shape comes with its expected length. For example, "plain" is 192 rows at speed 6 and tempo
// 125: 192 x 6 x 2.5 / 125 = 23.04 s.
std::vector<Shape> shapes() {
    return {
        {"plain",
         [] { return xm::make_simple_song({.patterns = 3, .rows = 64}); },
         plain_seconds(3 * 64, 6, 125),
         {{{0, 63}, {1, 0}}, {{1, 63}, {2, 0}}}},
        {"breaks_and_jump",
         [] {
             xm::song m = xm::make_simple_song({.patterns = 5, .rows = 64, .channels = 4, .break_at_row = {{0, 32}}});
             // Position 1 breaks at row 40 into row 16 of position 2, which
             // jumps at row 20 straight to position 4.
             m.patterns[1].at(40, 2) = {.effect = xm::effect::pattern_break,
                                        .parameter = xm::pattern_break_parameter(16)};
             // Rows played: 33 at position 0, 41 at position 1, rows 16 to 20 of position 2 (5),
             // and 64 at position 4. Position 3 is skipped, which gives the 143 rows in the length
             // below.
             m.patterns[2].at(20, 2) = {.effect = xm::effect::position_jump, .parameter = 4};
             return m;
         },
         plain_seconds(33 + 41 + 5 + 64, 6, 125),
         {{{0, 32}, {1, 0}}, {{1, 40}, {2, 16}}, {{2, 20}, {4, 0}}}},
        {"row_counts_speed_tempo",
         [] {
             // Pattern 2 has a single row and pattern 3 the most allowed, 256. That is 394 rows at
             // speed 3 and tempo 150: 394 x 3 x 2.5 / 150 = 19.7 s.
             return xm::make_simple_song({.patterns = 5,
                                          .rows = 64,
                                          .speed = 3,
                                          .tempo = 150,
                                          .rows_of_pattern = {{1, 40}, {2, 1}, {3, 256}, {4, 33}}});
         },
         plain_seconds(64 + 40 + 1 + 256 + 33, 3, 150),
         {{{1, 39}, {2, 0}}, {{2, 0}, {3, 0}}, {{3, 255}, {4, 0}}}},
        {"eight_and_sixteen_bit_samples", song_with_sample_kinds, plain_seconds(3 * 32, 6, 125), {{{1, 31}, {2, 0}}}},
    };
}

class XmWriterShape : public ::testing::TestWithParam<Shape> {};

TEST_P(XmWriterShape, BothPlayersAgreeOnOrdersRowsPathAndLength) {
    const Shape& s = GetParam();
    const xm::song m = s.build();
    expect_same_in_both_players(m);

    // The libopenmpt timeline is checked once more, against the shape's own expected length and
    // its required jumps.
    const Timeline t = openmpt_timeline(xm::serialise(m));
    EXPECT_NEAR(t.seconds, s.seconds, 0.005);
    for (const auto& [from, to] : s.steps) {
        EXPECT_TRUE(contains_step(t.visited, from, to))
            << "no step from (" << from.first << "," << from.second << ") to (" << to.first << "," << to.second << ")";
    }
}

// Names each instance after its shape, so a failure names the song.
INSTANTIATE_TEST_SUITE_P(Songs, XmWriterShape, ::testing::ValuesIn(shapes()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(XmWriter, HeaderFieldsReadBackInLibxmp) {
    xm::song m = xm::make_simple_song(
        {.patterns = 3, .rows = 48, .channels = 6, .speed = 4, .tempo = 140, .restart_position = 2});
    m.name = "header check";
    const auto c = xmp_load(xm::serialise(m));
    ASSERT_TRUE(c);
    xmp_module_info mi{};
    xmp_get_module_info(c->ctx, &mi);
    EXPECT_STREQ(mi.mod->name, "header check");
    EXPECT_EQ(mi.mod->chn, 6);
    EXPECT_EQ(mi.mod->len, 3);
    EXPECT_EQ(mi.mod->rst, 2);
    EXPECT_EQ(mi.mod->spd, 4);
    EXPECT_EQ(mi.mod->bpm, 140);
    // make_simple_song is expected to give exactly one instrument.
    EXPECT_EQ(mi.mod->ins, 1);
}

// ------------------------------------------------------- pattern packing
// A pattern with every kind of cell: empty, single fields, several fields,
// full cells (stored without a flag byte), arpeggio with effect number 0.
xm::pattern varied_pattern(int channels, int instruments) {
    // The effect numbers drawn at random, including 0, which is arpeggio.
    static constexpr std::uint8_t effects[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x0A, 0x0C, 0x0E, 0x0F, 0x08, 0x10};
    xm::pattern p(64, channels);
    std::uint32_t state = 12345;
    // A small linear congruential generator, returning a value in 0..n-1 from the higher bits of
    // the state.
    auto next = [&state](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    for (int r = 0; r < p.rows(); ++r) {
        for (int c = 0; c < channels; ++c) {
            xm::cell cell;
            // Each of the five low bits sets one field, so all 32 combinations of fields occur.
            const std::uint32_t fields = next(32);  // which of the five fields are set
            // About one note in eight is key-off; the rest are notes 1 to 96.
            if (fields & 1) cell.note = next(8) == 0 ? xm::key_off : static_cast<std::uint8_t>(1 + next(96));
            if (fields & 2)
                cell.instrument = static_cast<std::uint8_t>(1 + next(static_cast<std::uint32_t>(instruments)));
            if (fields & 4) cell.volume = xm::set_volume(static_cast<int>(next(65)));
            if (fields & 8) cell.effect = effects[next(sizeof effects)];
            if (fields & 16) cell.parameter = static_cast<std::uint8_t>(1 + next(255));
            if (cell.effect == 0x0F && cell.parameter == 0) cell.parameter = 6;  // F00 would stop the song
            p.at(r, c) = cell;
        }
    }
    // Fixed cells, so the cases named above occur whatever the random draws: a full cell, a note
    // alone, and arpeggio with a nonzero parameter.
    p.at(0, 0) = {.note = 96, .instrument = 1, .volume = xm::set_volume(64), .effect = 0x0C, .parameter = 0x40};
    p.at(1, 0) = {.note = 1};
    p.at(2, 0) = {.effect = 0x00, .parameter = 0x37};
    return p;
}

TEST(XmWriter, PackedCellsReadBackThroughLibopenmpt) {
    xm::song m = xm::make_simple_song({.patterns = 1, .rows = 64, .channels = 8});
    // Three copies of the first instrument make the instrument numbers 1 to 3 used by the pattern
    // exist, since the writer refuses a missing instrument.
    m.instruments.resize(3, m.instruments.front());
    m.patterns[0] = varied_pattern(8, 3);
    openmpt::module mod(xm::serialise(m));
    ASSERT_EQ(mod.get_pattern_num_rows(0), 64);
    ASSERT_EQ(mod.get_num_channels(), 8);

    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 8; ++c) {
            const xm::cell& w = m.patterns[0].at(r, c);
            SCOPED_TRACE("row " + std::to_string(r) + ", channel " + std::to_string(c));
            // libopenmpt counts notes from an octave below FastTracker 2's C-0
            // and keeps key-off as 255.
            const int note = mod.get_pattern_row_channel_command(0, r, c, openmpt::module::command_note);
            // For example, written note 49 must read back as 61, and key-off as 255.
            EXPECT_EQ(note, w.note == 0 ? 0 : w.note == xm::key_off ? 255 : w.note + 12);
            EXPECT_EQ(mod.get_pattern_row_channel_command(0, r, c, openmpt::module::command_instrument), w.instrument);

            const std::string vol_kind =
                mod.format_pattern_row_channel_command(0, r, c, openmpt::module::command_volumeffect);
            if (w.volume) {
                EXPECT_EQ(vol_kind, "v");
                // The test expects libopenmpt to report the written volume byte less 0x10.
                EXPECT_EQ(mod.get_pattern_row_channel_command(0, r, c, openmpt::module::command_volume),
                          w.volume - 0x10);
            } else {
                EXPECT_EQ(vol_kind, " ");
            }

            const std::string letter = mod.format_pattern_row_channel_command(0, r, c, openmpt::module::command_effect);
            // Effect 0 with parameter 0 is no effect at all, so only a cell with a nonzero effect
            // or parameter expects a letter.
            if (w.effect != 0 || w.parameter != 0) {
                EXPECT_EQ(letter, std::string(1, xm::effect_letter(w.effect)));
                EXPECT_EQ(mod.get_pattern_row_channel_command(0, r, c, openmpt::module::command_parameter),
                          w.parameter);
            } else {
                EXPECT_EQ(letter, ".");
            }
        }
    }
}

TEST(XmWriter, PackingStoresEmptyCellsInOneByteAndFullCellsInFive) {
    // Pattern data size: an all-empty 2-channel pattern of 10 rows takes
    // 20 bytes; making one cell full adds 4 bytes (5 instead of 1).
    xm::song m = xm::make_simple_song({.patterns = 1, .rows = 10, .channels = 2});
    // A fresh, empty pattern replaces what make_simple_song put there, so every cell starts empty.
    m.patterns[0] = xm::pattern(10, 2);
    const auto empty = xm::serialise(m);
    // The position of the first pattern's packed data size, which size_of reads as a little-endian
    // 16-bit number.
    const std::size_t pattern_size_at = 60 + 276 + 7;
    const auto size_of = [&](const std::vector<std::uint8_t>& b) {
        return b[pattern_size_at] | (b[pattern_size_at + 1] << 8);
    };
    EXPECT_EQ(size_of(empty), 20);
    m.patterns[0].at(3, 1) = {.note = 49, .instrument = 1, .volume = 0x20, .effect = 0x0A, .parameter = 0x0F};
    const auto full = xm::serialise(m);
    EXPECT_EQ(size_of(full), 24);
    // Only the pattern data grew; nothing else in the file changed size.
    EXPECT_EQ(full.size(), empty.size() + 4);
    // libxmp must still load the repacked pattern with its 10 rows.
    const Timeline t = xmp_timeline(full);
    EXPECT_EQ(t.rows_per_order, std::vector<int>{10});
}

// ------------------------------------------------- samples and envelopes
TEST(XmWriter, SampleDataLoopsAndEnvelopesReadBackThroughLibxmp) {
    const xm::song m = song_with_sample_kinds();
    const auto c = xmp_load(xm::serialise(m));
    ASSERT_TRUE(c);
    xmp_module_info mi{};
    xmp_get_module_info(c->ctx, &mi);
    const xmp_module& x = *mi.mod;
    ASSERT_EQ(x.ins, static_cast<int>(m.instruments.size()));

    for (std::size_t i = 0; i < m.instruments.size(); ++i) {
        const xm::instrument& want = m.instruments[i];
        const xmp_instrument& got = x.xxi[i];
        SCOPED_TRACE("instrument " + std::to_string(i + 1));
        EXPECT_STREQ(got.name, want.name.c_str());
        ASSERT_EQ(got.nsm, static_cast<int>(want.samples.size()));
        for (std::size_t k = 0; k < want.samples.size(); ++k) {
            const xm::sample& ws = want.samples[k];
            const xmp_subinstrument& sub = got.sub[k];
            // sid indexes the module-wide sample table, so the sample data is found through the
            // sub-instrument.
            const xmp_sample& gs = x.xxs[sub.sid];
            SCOPED_TRACE("sample " + std::to_string(k));
            EXPECT_EQ(sub.vol, ws.volume);
            EXPECT_EQ(sub.xpo, ws.relative_note);
            EXPECT_EQ(sub.pan, ws.panning);
            EXPECT_EQ(sub.fin, ws.finetune);
            const bool is16 = ws.depth == xm::sample_depth::bits16;
            EXPECT_EQ((gs.flg & XMP_SAMPLE_16BIT) != 0, is16);
            EXPECT_EQ((gs.flg & XMP_SAMPLE_LOOP) != 0, ws.loop != xm::loop_type::none);
            EXPECT_EQ((gs.flg & XMP_SAMPLE_LOOP_BIDIR) != 0, ws.loop == xm::loop_type::ping_pong);
            ASSERT_EQ(gs.len, static_cast<int>(ws.pcm.size()));
            if (ws.loop != xm::loop_type::none) {
                EXPECT_EQ(gs.lps, static_cast<int>(ws.loop_start));
                // libxmp stores the loop as start and end, so the end is start plus length; for
                // example, seed 1 gives 160 and 480.
                EXPECT_EQ(gs.lpe, static_cast<int>(ws.loop_start + ws.loop_length));
            }
            // libxmp overwrites the frames after a loop's end (never heard) with
            // copies of the loop's start for its interpolation, so compare up to
            // there.
            const int heard = ws.loop == xm::loop_type::none ? gs.len : gs.lpe;
            std::vector<std::int16_t> pcm;
            for (int f = 0; f < heard; ++f) {
                if (is16) {
                    std::int16_t v;
                    // The 16-bit data is copied out with memcpy rather than read through a cast
                    // pointer, so no alignment is assumed.
                    std::memcpy(&v, gs.data + 2 * f, 2);
                    pcm.push_back(v);
                } else {
                    // 8-bit data is read as signed bytes, the same range make_sample drew from.
                    pcm.push_back(static_cast<std::int8_t>(gs.data[f]));
                }
            }
            EXPECT_EQ(pcm, std::vector<std::int16_t>(ws.pcm.begin(), ws.pcm.begin() + heard));
        }
        for (int n = 0; n < 96; ++n) {
            // libxmp's note map sits 12 entries higher than note_sample, so note 1 (index 0) is
            // map entry 12.
            EXPECT_EQ(got.map[n + 12].ins, want.note_sample[n]) << "note " << n + 1;
        }

        const auto check_envelope = [](const xmp_envelope& g, const xm::envelope& w) {
            EXPECT_EQ((g.flg & XMP_ENVELOPE_ON) != 0, w.enabled());
            if (!w.enabled()) return;
            ASSERT_EQ(g.npt, static_cast<int>(w.points.size()));
            for (int p = 0; p < g.npt; ++p) {
                EXPECT_EQ(g.data[2 * p], w.points[p].tick);
                EXPECT_EQ(g.data[2 * p + 1], w.points[p].value);
            }
            // A negative sustain_point or loop_start must leave the matching flag clear.
            EXPECT_EQ((g.flg & XMP_ENVELOPE_SUS) != 0, w.sustain_point >= 0);
            if (w.sustain_point >= 0) {
                EXPECT_EQ(g.sus, w.sustain_point);
            }
            EXPECT_EQ((g.flg & XMP_ENVELOPE_LOOP) != 0, w.loop_start >= 0);
            if (w.loop_start >= 0) {
                EXPECT_EQ(g.lps, w.loop_start);
                EXPECT_EQ(g.lpe, w.loop_end);
            }
        };
        check_envelope(got.aei, want.volume_envelope);
        check_envelope(got.pei, want.panning_envelope);
        // libxmp keeps the fadeout doubled and the vibrato depth x4.
        EXPECT_EQ(got.rls, want.fadeout * 2);
        // Vibrato lives on libxmp's sub-instruments, so it can be checked only where at least one
        // sample exists.
        if (!want.samples.empty()) {
            EXPECT_EQ(got.sub[0].vwf, want.vibrato_type);
            EXPECT_EQ(got.sub[0].vde, want.vibrato_depth * 4);
            EXPECT_EQ(got.sub[0].vra, want.vibrato_rate);
            EXPECT_EQ(got.sub[0].vsw, want.vibrato_sweep);
        }
    }
}

TEST(XmWriter, InstrumentWithoutSamplesKeepsTheRestInPlace) {
    xm::song m = song_with_sample_kinds();
    // The empty instrument becomes number 3, between the six kinds.
    m.instruments.insert(m.instruments.begin() + 2, xm::instrument{.name = "silent"});
    for (auto& p : m.patterns) {
        for (int r = 0; r < p.rows(); ++r) {
            for (int c = 0; c < p.channels(); ++c) {
                // Instrument numbers above 2 move up by one, so every note still plays the
                // instrument it played before.
                if (p.at(r, c).instrument > 2) ++p.at(r, c).instrument;
            }
        }
    }
    const auto c = xmp_load(xm::serialise(m));
    ASSERT_TRUE(c);
    xmp_module_info mi{};
    xmp_get_module_info(c->ctx, &mi);
    // The six kinds plus the empty one.
    ASSERT_EQ(mi.mod->ins, 7);
    EXPECT_EQ(mi.mod->xxi[2].nsm, 0);
    // The instrument after the empty one still finds its own sample data.
    const xmp_sample& s = mi.mod->xxs[mi.mod->xxi[3].sub[0].sid];
    ASSERT_EQ(s.len, static_cast<int>(m.instruments[3].samples[0].pcm.size()));
    EXPECT_EQ(static_cast<std::int8_t>(s.data[1]), m.instruments[3].samples[0].pcm[1]);
    expect_same_in_both_players(m);
}

// ------------------------------------------------------------ validation
struct BadCase {
    const char* name;
    std::function<void(xm::song&)> spoil;
    const char* message_part;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

// Each case spoils one thing in an otherwise valid song of two patterns and names a part of the
// message the writer must give.
std::vector<BadCase> bad_cases() {
    return {
        {"odd_channels", [](xm::song& m) { m.channels = 3; }, "even"},
        {"too_many_channels", [](xm::song& m) { m.channels = 34; }, "2..32"},
        {"pattern_channels_differ", [](xm::song& m) { m.patterns[1] = xm::pattern(64, 4); }, "channels"},
        {"no_orders", [](xm::song& m) { m.orders.clear(); }, "order list"},
        {"order_without_pattern", [](xm::song& m) { m.orders.push_back(9); }, "plays pattern 9"},
        {"restart_past_end", [](xm::song& m) { m.restart_position = 2; }, "restart position"},
        {"speed_zero", [](xm::song& m) { m.speed = 0; }, "speed"},
        {"tempo_too_low", [](xm::song& m) { m.tempo = 31; }, "tempo"},
        {"note_98", [](xm::song& m) { m.patterns[0].at(5, 1).note = 98; }, "row 5, channel 1: note 98"},
        {"missing_instrument", [](xm::song& m) { m.patterns[1].at(0, 0).instrument = 2; }, "instrument 2"},
        {"effect_36", [](xm::song& m) { m.patterns[0].at(0, 0).effect = 36; }, "effect 36"},
        {"volume_byte_0x55", [](xm::song& m) { m.patterns[0].at(0, 0).volume = 0x55; }, "volume column"},
        {"long_module_name", [](xm::song& m) { m.name = std::string(21, 'x'); }, "longer than 20"},
        {"eight_bit_value_out_of_range", [](xm::song& m) { m.instruments[0].samples[0].pcm[3] = 200; },
         "outside -128..127"},
        {"loop_past_end",
         [](xm::song& m) {
             auto& s = m.instruments[0].samples[0];
             s.loop = xm::loop_type::forward;
             // The loop ends one frame past the data: start at size - 10 with length 11.
             s.loop_start = static_cast<std::uint32_t>(s.pcm.size()) - 10;
             s.loop_length = 11;
         },
         "runs past"},
        {"loop_of_zero_length", [](xm::song& m) { m.instruments[0].samples[0].loop = xm::loop_type::ping_pong; },
         "loop length"},
        {"sample_volume_65", [](xm::song& m) { m.instruments[0].samples[0].volume = 65; }, "volume 65"},
        {"thirteen_envelope_points",
         [](xm::song& m) {
             auto& e = m.instruments[0].volume_envelope;
             // Adds 13 points, more than the 12 the message allows.
             for (std::uint16_t i = 0; i < 13; ++i) e.points.push_back({static_cast<std::uint16_t>(i * 4), 32});
         },
         "2..12 points"},
        {"envelope_ticks_not_rising",
         [](xm::song& m) {
             // The last two points share tick 10, so the ticks do not rise strictly.
             m.instruments[0].volume_envelope.points = {{0, 64}, {10, 32}, {10, 0}};
         },
         "not later"},
        {"sustain_not_a_point",
         [](xm::song& m) {
             // Sustain index 2, while only points 0 and 1 exist.
             m.instruments[0].volume_envelope = {.points = {{0, 64}, {10, 0}}, .sustain_point = 2};
         },
         "sustain point"},
        {"note_plays_missing_sample", [](xm::song& m) { m.instruments[0].note_sample[40] = 1; }, "sample 1"},
    };
}

class XmWriterBadModule : public ::testing::TestWithParam<BadCase> {};

TEST_P(XmWriterBadModule, IsRefusedWithAMessageNamingTheProblem) {
    xm::song m = xm::make_simple_song({.patterns = 2, .rows = 64});
    GetParam().spoil(m);
    try {
        xm::serialise(m);
        // Reached only if serialise returns. Only xm::error is caught, so any other exception
        // escapes and fails the test.
        FAIL() << "the module was written";
    } catch (const xm::error& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message_part), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, XmWriterBadModule, ::testing::ValuesIn(bad_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(XmWriter, PatternRowCountsOutsideOneTo256AreRefused) {
    for (int rows : {0, -1, 257}) EXPECT_THROW(xm::pattern(rows, 2), xm::error) << rows;
    for (int rows : {1, 256}) EXPECT_EQ(xm::pattern(rows, 2).rows(), rows);
    // A break at row 16 names a row past the last row of a 16-row pattern, so the song cannot be
    // made.
    EXPECT_THROW(xm::make_simple_song({.patterns = 1, .rows = 16, .break_at_row = {{0, 16}}}), xm::error);
}

TEST(XmWriter, NoteNames) {
    // Note 1 is C-0 and each octave adds 12: C-4 is 1 + 48 = 49. Sharps and flats of the same key
    // agree, Cb1 is one below C-1, and "===" is key-off.
    const std::pair<const char*, int> good[] = {{"C-0", 1},  {"B-7", 96}, {"C-4", 49}, {"C#4", 50},
                                                {"Db4", 50}, {"A-3", 46}, {"Cb1", 12}, {"===", 97}};
    for (const auto& [name, number] : good) EXPECT_EQ(xm::note(name), number) << name;
    // Refused: an unknown letter, octave 8, a missing separator, a flat below C-0, a lowercase
    // letter, a wrong separator, and the empty name.
    for (const char* bad : {"H-4", "C-8", "C4", "Cb0", "c-4", "C_4", ""}) {
        EXPECT_THROW(xm::note(bad), xm::error) << bad;
    }
}

}  // namespace
