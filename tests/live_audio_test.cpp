// The live sound path without a sound card: the row log shared with the
// audio thread, the latency bookkeeping that gives the row being heard,
// the feed that renders the music into the output's buffers, the silent
// output, SDL's "disk" driver as a stand-in sound card, and the kit codes
// for devices that will not open.
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/thread_count.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/audio_devices.h"
#include "platform/live/audio_feed.h"
#include "platform/live/audio_output.h"
#include "platform/live/row_log.h"
#include "platform/live/time_source.h"
#include "platform/platform.h"
#include "tests/support/show_fixture.h"

namespace {

using platform::music_player;
using platform::music_status;
using namespace platform::live;

// A song whose rows go by fast: speed 1 at tempo 250 is a row every 10 ms.
std::vector<std::uint8_t> fast_song() {
    xm::SimpleSong s;
    s.patterns = 6;
    s.rows = 64;
    s.speed = 1;
    s.tempo = 250;
    return fixture::song(s);
}

std::unique_ptr<music_player> load(const std::vector<std::uint8_t>& bytes, int rate, int channels) {
    std::string why;
    auto p = music_player::load(bytes, rate, channels, &why);
    EXPECT_TRUE(p) << why;
    return p;
}

// ---------------------------------------------------------------- latency bookkeeping

TEST(LiveHeardFrame, HandedFramesLessWhatTheOutputStillHolds) {
    struct row {
        std::uint64_t handed;
        std::int64_t latency, buffer, elapsed_ns;
        int rate;
        std::uint64_t heard;
    };
    const row rows[] = {
        {0, 512, 512, 0, 48000, 0},                   // nothing handed over yet
        {4800, 512, 512, 0, 48000, 4288},             // right at a hand-over: one buffer queued
        {4800, 512, 512, 5'000'000, 48000, 4528},     // 5 ms later: 240 frames more have played
        {4800, 512, 512, 10'666'666, 48000, 4799},    // just before the next hand-over is due
        {4800, 512, 512, 50'000'000, 48000, 4800},    // the audio thread is late: the output runs dry
        {4800, 512 + 2400, 512, 5'000'000, 48000, 2128},  // 50 ms of extra output latency
        {300, 512, 512, 0, 48000, 0},                 // less handed over than the output holds
        {4800, 512, 512, -2'000'000, 48000, 4288},    // the clock read just before the hand-over
        {22050, 256, 256, 5'000'000, 22050, 21904},   // 110.25 frames in 5 ms, whole frames only
        {1ULL << 40, 512, 512, 20'000'000'000LL, 48000, 1ULL << 40},  // hours in, callbacks long stopped
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.handed << " " << r.latency << " " << r.elapsed_ns);
        EXPECT_EQ(heard_frame(r.handed, r.latency, r.buffer, r.elapsed_ns, r.rate), r.heard);
    }
}

// ---------------------------------------------------------------- row log

music_status numbered(int i) { return {i / 64, (i / 64) % 7, i % 64, i % 255}; }

TEST(LiveRowLog, TheRowThatStartedLastAtOrBeforeTheFrame) {
    row_log log;
    EXPECT_EQ(log.status_at(123), music_status{});
    const std::uint64_t starts[] = {0, 100, 250, 251, 1000};
    for (int i = 0; i < 5; ++i) log.push(starts[i], numbered(i));
    const struct {
        std::uint64_t frame;
        int entry;
    } cases[] = {{0, 0}, {99, 0}, {100, 1}, {249, 1}, {250, 2}, {251, 3}, {999, 3}, {1000, 4}, {1u << 30, 4}};
    for (const auto& c : cases) EXPECT_EQ(log.status_at(c.frame), numbered(c.entry)) << c.frame;
}

TEST(LiveRowLog, OlderThanTheRingReachesGivesTheOldestRowStillHeld) {
    row_log log;
    const int pushed = static_cast<int>(row_log::capacity) * 3 + 17;
    for (int i = 0; i < pushed; ++i) log.push(static_cast<std::uint64_t>(i) * 10, numbered(i));
    const int oldest = pushed - static_cast<int>(row_log::capacity) + 1;
    EXPECT_EQ(log.status_at(0), numbered(oldest));
    EXPECT_EQ(log.status_at(static_cast<std::uint64_t>(oldest) * 10 + 5), numbered(oldest));
    EXPECT_EQ(log.status_at(static_cast<std::uint64_t>(pushed - 2) * 10 + 9), numbered(pushed - 2));
    EXPECT_EQ(log.status_at(static_cast<std::uint64_t>(pushed) * 10), numbered(pushed - 1));
}

TEST(LiveRowLog, AReaderNeverSeesAHalfWrittenOrWrongRowWhileTheWriterRuns) {
    // The audio thread writes rows as fast as it can, round the ring many
    // times; the show thread reads at the same time. Every status read must
    // be one that was pushed whole (its fields agree) and the right one for
    // the frame asked about, or an older one than the ring holds.
    row_log log;
    std::atomic<int> written{0};
    std::atomic<bool> stop{false};
    log.push(0, numbered(0));
    written = 1;
    constexpr int most = 2'000'000'000;  // frames * 10 and rows still fit; never reached in practice
    std::thread writer([&] {
        for (int i = 1; i < most && !stop; ++i) {
            log.push(static_cast<std::uint64_t>(i) * 10, numbered(i));
            written.store(i + 1, std::memory_order_release);
        }
    });
    int bad = 0, checked = 0;
    std::uint32_t x = 12345;
    while (written.load() < 1000) {
    }
    while (checked < 50000 && bad == 0) {
        const int known = written.load(std::memory_order_acquire);
        x = x * 1664525u + 1013904223u;
        // A frame from the last quarter of the ring, or anywhere before.
        const int back = static_cast<int>(x % (x & 1 ? 256 : 5000));
        const int entry = known - 1 - back < 0 ? 0 : known - 1 - back;
        const std::uint64_t frame = static_cast<std::uint64_t>(entry) * 10 + (x >> 28) % 10;
        const music_status s = log.status_at(frame);
        const int after = written.load(std::memory_order_acquire);
        const int i = s.position * 64 + s.row;
        const bool whole = s == numbered(i);
        // Held in the ring all through the query: exactly that row. Else
        // it may have gone round meanwhile: a newer row, never an older one.
        const bool held = entry > after + 1 - static_cast<int>(row_log::capacity);
        const bool right = held ? i == entry : i >= entry && i <= after;
        if (!whole || !right) {
            ++bad;
            ADD_FAILURE() << "asked " << frame << " (row " << entry << "), got row " << i << (whole ? "" : " torn")
                          << ", written " << known << ".." << after;
        }
        ++checked;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(bad, 0) << "of " << checked;
}

// ---------------------------------------------------------------- the feed

TEST(LiveAudioFeed, OutputIsThePlayersOwnRenderingInEveryFormat) {
    const auto song = fast_song();
    struct format {
        int channels, bits, buffer;
    };
    for (const format f : {format{2, 16, 512}, format{1, 16, 441}, format{2, 8, 256}, format{1, 8, 1000}}) {
        SCOPED_TRACE(testing::Message() << f.channels << " ch " << f.bits << " bit");
        auto fed = load(song, 44100, f.channels);
        auto twin = load(song, 44100, f.channels);
        audio_feed feed;
        feed.reset({44100, f.channels, f.bits, f.buffer, f.buffer}, fed.get());
        const std::size_t samples = static_cast<std::size_t>(f.buffer * f.channels);
        std::vector<std::uint8_t> out(samples * static_cast<std::size_t>(f.bits / 8));
        std::vector<std::int16_t> expected(samples);
        int mismatches = 0;
        for (int b = 0; b < 40; ++b) {
            feed.fill(out.data(), static_cast<std::size_t>(f.buffer), b * 1'000'000LL);
            twin->render(expected.data(), static_cast<std::size_t>(f.buffer));
            for (std::size_t i = 0; i < samples; ++i) {
                const int got = f.bits == 16 ? reinterpret_cast<const std::int16_t*>(out.data())[i] : out[i];
                const int want = f.bits == 16 ? expected[i] : (expected[i] >> 8) + 128;
                if (got != want) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(feed.stats().frames, 40u * static_cast<unsigned>(f.buffer));
    }
}

TEST(LiveAudioFeed, RowLogAgreesWithAPlayerReadEveryMillisecond) {
    // The feed looks at the row once per millisecond of rendering, so the
    // row it gives for a frame is the row a twin player shows after
    // rendering up to the last whole millisecond before that frame.
    const auto song = fast_song();
    auto fed = load(song, 48000, 2);
    auto twin = load(song, 48000, 2);
    audio_feed feed;
    feed.reset({48000, 2, 16, 480, 480}, fed.get());
    std::vector<std::int16_t> buffer(480 * 2);
    const int buffers = 300;  // 3 s: some 300 rows
    for (int b = 0; b < buffers; ++b) feed.fill(buffer.data(), 480, b * 10'000'000LL);
    constexpr std::uint64_t ms = 48;
    std::vector<music_status> twin_rows;  // after 0, 1, 2, ... ms
    twin_rows.push_back(twin->status());
    for (int k = 0; k < buffers * 10; ++k) {
        twin->render(buffer.data(), ms);
        twin_rows.push_back(twin->status());
    }
    int differ = 0, rows_seen = 0;
    music_status previous{-1, -1, -1, -1};
    for (std::uint64_t f = 0; f < buffers * 480ULL; f += 7) {
        const music_status s = feed.row_at(f);
        if (!(s == twin_rows[f / ms])) ++differ;
        if (!(s == previous)) ++rows_seen, previous = s;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(rows_seen, 250);
}

TEST(LiveAudioFeed, HeardRowIsTheRowAtTheFrameLeavingTheOutputNow) {
    const auto song = fast_song();
    auto fed = load(song, 48000, 2);
    audio_feed feed;
    const int buffer = 512, latency = 512 + 960;  // 20 ms beyond SDL's buffer
    feed.reset({48000, 2, 16, buffer, latency}, fed.get());
    std::vector<std::int16_t> out(static_cast<std::size_t>(buffer) * 2);
    const std::int64_t t0 = 7'000'000'000LL;
    const std::int64_t period = 10'666'667;
    for (int b = 0; b < 100; ++b) feed.fill(out.data(), static_cast<std::size_t>(buffer), t0 + b * period);
    const std::uint64_t handed = 100 * buffer;
    const std::int64_t last = t0 + 99 * period;
    for (const std::int64_t after : {std::int64_t{0}, std::int64_t{3'000'000}, period - 1, 5 * period}) {
        std::uint64_t frame = 0;
        const music_status s = feed.heard(last + after, &frame);
        EXPECT_EQ(frame, heard_frame(handed, latency, buffer, after, 48000));
        EXPECT_EQ(s, feed.row_at(frame));
    }
    // 31 ms of latency at 10 ms a row: the row heard is three behind the row rendered.
    const music_status heard = feed.heard(last);
    const music_status rendered = fed->status();
    EXPECT_EQ((rendered.position * 64 + rendered.row) - (heard.position * 64 + heard.row), 3);
}

// ---------------------------------------------------------------- outputs

// Polls the output until the heard row has moved on `rows` times.
bool heard_rows_advance(const audio_output& out, int rows) {
    music_status last = out.heard(monotonic_ns());
    int moved = 0;
    for (int i = 0; i < 2000 && moved < rows; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const music_status now = out.heard(monotonic_ns());
        if (!(now == last)) ++moved, last = now;
    }
    return moved >= rows;
}

TEST(LiveAudioOutput, NoSoundStillPlaysTheMusicInRealTimeAndLeavesNoThread) {
    const int threads_before = thread_count();
    const auto song = fast_song();
    auto player = load(song, 22050, 1);
    {
        audio_output out;
        int error = 0;
        ASSERT_TRUE(out.open({true, "", 22050, 1, 8, 0}, &error));
        out.start(player.get());
        EXPECT_EQ(thread_count(), threads_before + 1);
        EXPECT_TRUE(heard_rows_advance(out, 10));
        out.stop();
        EXPECT_EQ(thread_count(), threads_before);
        // Started and stopped again, as kit play and stop may do.
        out.start(player.get());
        EXPECT_TRUE(heard_rows_advance(out, 3));
    }  // closed with the music still playing
    EXPECT_EQ(thread_count(), threads_before);
}

TEST(LiveAudioOutput, DiskDriverGetsExactlyTheRenderedMusic) {
    // SDL's "disk" driver stands in for a sound card: it takes buffers at
    // the pace of real time and writes them to a file.
    const std::string file = fixture::fresh_dir("live_disk_audio") + "/out.raw";
    scoped_env driver("SDL_AUDIODRIVER", "disk");
    scoped_env path("SDL_DISKAUDIOFILE", file.c_str());
    const int threads_before = thread_count();
    const auto song = fast_song();
    auto player = load(song, 22050, 1);
    {
        audio_system sdl;
        int error = 0;
        ASSERT_TRUE(sdl.start(&error));
        EXPECT_EQ(sdl.driver(), "disk");
        EXPECT_TRUE(sdl.has_sound_card());  // asked for by name, so it counts
        EXPECT_TRUE(sdl.probe("", &error));
        audio_output out;
        ASSERT_TRUE(out.open({false, "", 22050, 1, 8, 0}, &error)) << error << " " << SDL_GetError();
        EXPECT_EQ(out.feed().format().buffer_frames, buffer_frames_for(22050));
        out.start(player.get());
        EXPECT_TRUE(heard_rows_advance(out, 10));
        out.close();
        sdl.stop();
    }
    EXPECT_EQ(thread_count(), threads_before);
    // The device plays silence while paused, before the start and after
    // the stop; in between stands the music, every sample of it.
    const std::vector<std::uint8_t> written = fixture::read_bytes(file);
    auto twin = load(song, 22050, 1);
    std::vector<std::int16_t> rendered(written.size());
    twin->render(rendered.data(), rendered.size());
    std::vector<std::uint8_t> expected(written.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>((rendered[i] >> 8) + 128);
    const std::size_t buffer = static_cast<std::size_t>(buffer_frames_for(22050));
    std::size_t start = 0, matched = 0;
    for (std::size_t k = 0; k <= 4 * buffer && k < written.size(); k += buffer) {
        std::size_t n = 0;
        while (k + n < written.size() && written[k + n] == expected[n]) ++n;
        if (n > matched) start = k, matched = n;
    }
    EXPECT_GT(matched, 22050u / 10);  // the ten rows heard, at least
    EXPECT_GE(start + matched + 3 * buffer, written.size()) << "music broken off at " << start + matched;
}

TEST(LiveAudioOutput, FormatsTheKitCannotPlayAreRefused) {
    struct bad {
        int rate, channels, bits;
    };
    for (const bad b : {bad{4000, 2, 16}, bad{400000, 2, 16}, bad{48000, 3, 16}, bad{48000, 2, 24}}) {
        audio_output out;
        int error = 0;
        EXPECT_FALSE(out.open({true, "", b.rate, b.channels, b.bits, 0}, &error));
        EXPECT_EQ(error, kit_unsupported_output_mode);
    }
}

TEST(LiveAudioOutput, BuffersLastAboutTenMilliseconds) {
    for (const int rate : {8000, 11025, 22050, 44100, 48000, 96000}) {
        const int frames = buffer_frames_for(rate);
        EXPECT_EQ(frames & (frames - 1), 0) << rate;
        const double ms = 1000.0 * frames / rate;
        EXPECT_GE(ms, 5.0) << rate;
        EXPECT_LE(ms, 14.0) << rate;
    }
}

// ---------------------------------------------------------------- devices

TEST(LiveAudioDevices, SdlMessagesMapToTheKitsDeviceCodes) {
    const struct {
        const char* message;
        int code;
    } cases[] = {
        {"ALSA: Couldn't open audio device: Device or resource busy", kit_device_busy},
        {"Too many open audio devices", kit_device_busy},
        {"ALSA: Couldn't open audio device: No such file or directory", kit_device_not_available},
        {"No such device.", kit_device_not_available},
        {"Could not connect to PulseAudio server", kit_device_not_available},
        {"Audio subsystem is not initialized", kit_device_not_available},
        {"ALSA: Couldn't find any hardware audio formats", kit_unsupported_output_mode},
        {"Unsupported audio format", kit_unsupported_output_mode},
        {"pipewire: Invalid number of channels", kit_unsupported_output_mode},
        {"Couldn't create playback stream", kit_device_hardware_failure},
        {"", kit_device_hardware_failure},
    };
    for (const auto& c : cases) EXPECT_EQ(kit_code_for_device_error(c.message), c.code) << c.message;
}

TEST(LiveAudioDevices, OnlyARealDriverCountsAsASoundCard) {
    const struct {
        const char* driver;
        const char* requested;
        bool card;
    } cases[] = {
        {"pulseaudio", nullptr, true}, {"alsa", "", true},       {"pipewire", "pipewire", true},
        {"dummy", nullptr, false},     {"dummy", "", false},     {"dummy", "alsa", false},
        {"dummy", "dummy", true},      {"disk", "disk", true},   {"DISK", "disk", true},
        {nullptr, nullptr, false},     {"", "disk", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driver_counts_as_sound_card(c.driver, c.requested), c.card)
            << (c.driver ? c.driver : "null") << " / " << (c.requested ? c.requested : "null");
}

}  // namespace
