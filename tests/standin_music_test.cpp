// Our stand-in "rof-dabb.xm": always the same bytes, the shape the show's
// clock relies on, the same timeline in libopenmpt and libxmp, and a render
// that neither clips nor falls silent.
#include "tools/standin/standin_music.h"
#include "tools/standin/music_synth.h"

#include <gtest/gtest.h>
#include <xmp.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr double row_seconds = 0.12;  // speed 6 at tempo 125
constexpr int rows_per_position = 64;
constexpr int positions = 32;

const std::vector<std::uint8_t>& module_bytes() {
    static const std::vector<std::uint8_t> bytes = standin::make_standin_module();
    return bytes;
}

std::uint64_t fnv1a64(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST(StandinMusic, SameBytesEveryTime) {
    const std::vector<std::uint8_t> again = standin::make_standin_module();
    ASSERT_EQ(again, module_bytes());
    // Pinned: any change to the synthesis or the score shows up here, and
    // so would a compiler or machine that computed a different sample.
    EXPECT_EQ(fnv1a64(module_bytes()), 0xb4b05dc818ff02ffull) << std::hex << fnv1a64(module_bytes());
    EXPECT_LT(module_bytes().size(), 1'000'000u);
}

TEST(StandinMusic, ShapeTheShowsClockReliesOn) {
    openmpt::module mod(module_bytes());
    ASSERT_GE(mod.get_num_orders(), positions);
    EXPECT_EQ(mod.get_current_speed(), 6);
    EXPECT_EQ(mod.get_current_tempo(), 125);
    for (int order = 0; order < mod.get_num_orders(); ++order) {
        const int pattern = mod.get_order_pattern(order);
        ASSERT_EQ(mod.get_pattern_num_rows(pattern), rows_per_position) << "position " << order;
        for (int row = 0; row < rows_per_position; ++row) {
            for (int ch = 0; ch < mod.get_num_channels(); ++ch) {
                // No jumps, breaks or speed and tempo changes: every position is
                // 64 rows of 0.12 seconds.
                const std::string fx =
                    mod.format_pattern_row_channel_command(pattern, row, ch, openmpt::module::command_effect);
                EXPECT_TRUE(fx != "B" && fx != "D" && fx != "F")
                    << "effect " << fx << " at position " << order << ", row " << row << ", channel " << ch;
            }
        }
    }
    EXPECT_NEAR(mod.get_duration_seconds(), mod.get_num_orders() * rows_per_position * row_seconds, 0.001);
}

TEST(StandinMusic, LibxmpPlaysTheSameTimelineAsLibopenmpt) {
    const auto& bytes = module_bytes();
    openmpt::module mod(bytes);

    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
    xmp_module_info mi{};
    xmp_get_module_info(ctx, &mi);
    EXPECT_EQ(mi.mod->len, mod.get_num_orders());
    EXPECT_EQ(mi.mod->rst, 0);
    EXPECT_EQ(mi.mod->spd, 6);
    EXPECT_EQ(mi.mod->bpm, 125);
    for (int i = 0; i < mi.mod->len; ++i) {
        EXPECT_EQ(mi.mod->xxo[i], mod.get_order_pattern(i)) << "position " << i;
        EXPECT_EQ(mi.mod->xxp[mi.mod->xxo[i]]->rows, rows_per_position) << "position " << i;
    }

    // Play it through once, tick by tick, and note when each row starts.
    ASSERT_EQ(xmp_start_player(ctx, 8000, XMP_FORMAT_MONO), 0);
    xmp_frame_info fi{};
    std::int64_t microseconds = 0;
    int rows_seen = 0;
    int last_pos = -1, last_row = -1;
    std::int64_t end_row_start = -1;  // where the show's last scene ends
    while (xmp_play_frame(ctx) == 0) {
        xmp_get_frame_info(ctx, &fi);
        if (fi.loop_count > 0) break;
        if (fi.pos != last_pos || fi.row != last_row) {
            // Rows follow one another without a gap or a jump.
            const int expected = rows_seen;
            EXPECT_EQ(fi.pos * rows_per_position + fi.row, expected);
            if (fi.pos == 26 && fi.row == 48) end_row_start = microseconds;
            last_pos = fi.pos;
            last_row = fi.row;
            ++rows_seen;
        }
        microseconds += fi.frame_time;
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);

    EXPECT_EQ(rows_seen, mod.get_num_orders() * rows_per_position);
    EXPECT_NEAR(static_cast<double>(microseconds) / 1e6, mod.get_duration_seconds(), 0.005);
    EXPECT_NEAR(static_cast<double>(end_row_start) / 1e6, (26 * 64 + 48) * row_seconds, 0.005);
}

// The whole song rendered once, mono at 22050 Hz.
struct Render {
    std::vector<float> samples;
    int rate = 22050;
};

const Render& render() {
    static const Render r = [] {
        Render out;
        openmpt::module mod(module_bytes());
        const auto frames = static_cast<std::size_t>(std::llround(mod.get_duration_seconds() * out.rate));
        out.samples.resize(frames);
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t n =
                mod.read(out.rate, std::min<std::size_t>(4096, frames - done), out.samples.data() + done);
            if (n == 0) break;
            done += n;
        }
        out.samples.resize(done);
        return out;
    }();
    return r;
}

double rms_db(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return 10 * std::log10(sum / static_cast<double>(to - from) + 1e-20);
}

TEST(StandinMusic, RenderNeverClipsAndNoBarIsSilent) {
    const Render& r = render();
    const auto window = static_cast<std::size_t>(16 * row_seconds * r.rate);  // one bar
    ASSERT_EQ(r.samples.size(), static_cast<std::size_t>(positions * 4) * window);

    float peak = 0;
    for (float v : r.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 0.891f) << "peak above -1 dBFS";  // headroom under full scale
    EXPECT_GT(peak, 0.25f) << "the song is far too quiet";

    for (std::size_t w = 0; w * window < r.samples.size(); ++w) {
        EXPECT_GT(rms_db(r.samples, w * window, (w + 1) * window), -40.0)
            << "bar " << w % 4 << " of position " << w / 4 << " is nearly silent";
    }
}

TEST(StandinMusic, QuietScenesAreQuieterThanLoudOnes) {
    // The held moments (intro, the still picture) against the driving ones
    // (the groove with the tune, the smear).
    const Render& r = render();
    const auto position = static_cast<std::size_t>(rows_per_position * row_seconds * r.rate);
    const auto level = [&](int p) { return rms_db(r.samples, p * position, (p + 1) * position); };
    for (int quiet : {0, 21}) {
        for (int loud : {3, 23, 24, 25}) {
            EXPECT_LT(level(quiet) + 3.0, level(loud)) << "position " << quiet << " against " << loud;
        }
    }
}

TEST(StandinMusicSynth, SineTableFollowsTheSine) {
    // The integer sine behind every pitched instrument, against the library's.
    int worst = 0;
    for (std::uint64_t p = 0; p < (std::uint64_t{1} << 32); p += 0x00100007ull) {
        const double exact = 32767.0 * std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(p) / 4294967296.0);
        const int got = standin::music::sine(static_cast<std::uint32_t>(p));
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got - exact))));
    }
    EXPECT_LE(worst, 2);
    EXPECT_EQ(standin::music::sine(0), 0);
    EXPECT_EQ(standin::music::sine(1u << 30), 32767);
    EXPECT_EQ(standin::music::sine(3u << 30), -32767);
}

TEST(StandinMusicSynth, DecayHalvesAfterItsHalvingTime) {
    for (int frames : {1, 45, 300, 2600, 6000}) {
        standin::music::decay d(frames);
        for (int i = 0; i < frames; ++i) d.step();
        EXPECT_NEAR(static_cast<double>(d.level()) / (1 << 30), 0.5, 0.002) << frames;
    }
}

}  // namespace
