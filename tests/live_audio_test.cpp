// The window's sound path without a sound card: the ring between the show
// and the output's thread, the bookkeeping that gives the time being
// heard, the silent output whose clock is the monotonic one, SDL's "disk"
// driver as a stand-in sound card, and the kit codes for devices that
// will not open.
#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"
#include "tests/support/thread_count.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/audio_devices.h"
#include "platform/live/audio_output.h"
#include "platform/live/monotonic_clock.h"
#include "platform/platform.h"
#include "platform/player/clock_sound_sink.h"
#include "platform/player/ring_sound_sink.h"
#include "tests/support/show_fixture.h"

namespace {

using platform::music_player;
using namespace platform::live;
using platform::player::clock_sound_sink;
using platform::player::heard_position_ns;
using platform::player::ring_sound_sink;

constexpr std::int64_t one_ms = 1'000'000;

// A song whose rows go by fast: speed 1 at tempo 250 is a row every 10 ms.
std::vector<std::uint8_t> fast_song() {
    xm::simple_song s;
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

// ---------------------------------------------------------------- the time heard

TEST(LiveHeardTime, HandedFramesLessWhatTheOutputHoldsPlusWhatItPlayedSince) {
    // At 1000 frames a second a frame lasts 1 ms.
    const struct {
        std::uint64_t handed;
        std::int64_t latency, last, elapsed_ns, heard_ns;
    } cases[] = {
        {0, 512, 0, 0, 0},                            // nothing handed over yet
        {512, 512, 512, 0, 0},                        // the first buffer starts playing
        {512, 512, 512, 100 * one_ms, 100 * one_ms},  // and plays on
        {512, 512, 512, 900 * one_ms, 512 * one_ms},  // but not past what it was given
        {2048, 512, 512, 3 * one_ms, 1539 * one_ms},
        {2048, 700, 512, 0, 1348 * one_ms},            // a driver that queues more
        {2048, 512, 100, 50 * one_ms, 1586 * one_ms},  // the last hand-over was a short one
        {2048, 512, 100, 500 * one_ms, 1636 * one_ms},
        {2048, 512, 512, -5 * one_ms, 1536 * one_ms},  // a clock read just before the hand-over
    };
    for (const auto& c : cases)
        EXPECT_EQ(heard_position_ns(c.handed, c.latency, c.last, c.elapsed_ns, 1000), c.heard_ns)
            << c.handed << " " << c.latency << " " << c.last << " " << c.elapsed_ns;
}

// ---------------------------------------------------------------- the ring

std::vector<std::int16_t> ramp(std::size_t frames, int channels, std::int16_t from = 1) {
    std::vector<std::int16_t> v(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int16_t>(from + static_cast<int>(i % 30000));
    return v;
}

TEST(LiveSoundRing, TheOutputGetsTheMusicInOrderWithSilenceOnlyWhereThereWasNone) {
    ring_sound_sink ring(1000, 2, 300, 100);
    const auto music = ramp(700, 2);
    std::vector<std::int16_t> out(2 * 100, -1);

    // Before the start the output plays silence and takes nothing.
    EXPECT_EQ(ring.room(0), 300u);
    ring.write(music.data(), 250);
    ring.fill(out.data(), 100, 0);
    EXPECT_EQ(out, std::vector<std::int16_t>(200, 0));
    EXPECT_EQ(ring.room(0), 50u) << "the margin is the ring";
    EXPECT_EQ(ring.underruns(), 0u);

    ring.start(0);
    std::vector<std::int16_t> heard;
    for (int i = 0; i < 2; ++i) {
        ring.fill(out.data(), 100, (i + 1) * 100 * one_ms);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    EXPECT_EQ(ring.room(0), 250u);
    // Round the end of the ring and back.
    ring.write(music.data() + 2 * 250, 250);
    ring.fill(out.data(), 100, 300 * one_ms);
    heard.insert(heard.end(), out.begin(), out.end());
    ring.fill(out.data(), 100, 400 * one_ms);
    heard.insert(heard.end(), out.begin(), out.end());
    EXPECT_EQ(std::vector<std::int16_t>(heard.begin(), heard.end()),
              std::vector<std::int16_t>(music.begin(), music.begin() + 2 * 400));
    // 100 frames left for one more buffer; the one after finds none.
    ring.fill(out.data(), 100, 500 * one_ms);
    EXPECT_EQ(ring.underruns(), 0u);
    ring.fill(out.data(), 100, 600 * one_ms);
    EXPECT_EQ(out, std::vector<std::int16_t>(200, 0));
    EXPECT_EQ(ring.underruns(), 1u);
    // At the end of the music running out is no underrun.
    ring.end();
    ring.fill(out.data(), 100, 700 * one_ms);
    EXPECT_EQ(ring.underruns(), 1u);
    EXPECT_EQ(ring.handed(), 500u);
}

TEST(LiveSoundRing, HeardTimeIsTheMusicInTheFramesTheOutputPlays) {
    // Buffers of 80 frames at 1000 a second; the output holds one.
    ring_sound_sink ring(1000, 1, 1000, 80);
    const auto music = ramp(300, 1);
    std::vector<std::int16_t> out(80);
    ring.write(music.data(), 100);
    ring.start(0);
    EXPECT_EQ(ring.heard_ns(50 * one_ms), 0) << "nothing handed over yet";
    ring.fill(out.data(), 80, 0);
    EXPECT_EQ(ring.heard_ns(5 * one_ms), 5 * one_ms);
    ring.fill(out.data(), 80, 80 * one_ms);  // 20 frames of music, then silence
    EXPECT_EQ(ring.underruns(), 1u);
    EXPECT_EQ(ring.heard_ns(90 * one_ms), 90 * one_ms);
    EXPECT_EQ(ring.heard_ns(140 * one_ms), 100 * one_ms) << "the silence that follows is no music";
    ring.write(music.data() + 100, 200);
    ring.fill(out.data(), 80, 160 * one_ms);
    EXPECT_EQ(ring.heard_ns(150 * one_ms), 100 * one_ms) << "the silence still playing";
    EXPECT_EQ(ring.heard_ns(170 * one_ms), 110 * one_ms) << "the music goes on after it";
    ring.fill(out.data(), 80, 240 * one_ms);
    EXPECT_EQ(ring.heard_ns(250 * one_ms), 190 * one_ms);
    ring.end();
    ring.fill(out.data(), 80, 320 * one_ms);
    ring.fill(out.data(), 80, 400 * one_ms);
    ring.fill(out.data(), 80, 480 * one_ms);
    EXPECT_EQ(ring.heard_ns(900 * one_ms), 300 * one_ms) << "all of it is heard in the end";
    EXPECT_EQ(ring.underruns(), 1u);
}

TEST(LiveSoundRing, AWriterAndAReaderOnTwoThreadsPassEverySampleOnce) {
    // The output's thread takes 64 frames at a time while the show writes
    // pieces of every size: what comes out is what went in, in order.
    constexpr std::size_t total = 200000;
    ring_sound_sink ring(48000, 2, 1024, 64);
    const auto music = ramp(total, 2);
    ring.start(0);
    std::vector<std::int16_t> got;
    got.reserve(2 * total + 128);
    std::thread output([&] {
        std::vector<std::int16_t> buffer(128);
        while (ring.handed() < total) {
            ring.fill(buffer.data(), 64, 0);
            got.insert(got.end(), buffer.begin(), buffer.end());
        }
    });
    std::size_t written = 0, piece = 1;
    while (written < total) {
        const std::size_t n = std::min({ring.room(0), total - written, piece});
        ring.write(music.data() + 2 * written, n);
        written += n;
        piece = piece % 700 + 13;
    }
    output.join();
    // Drop the silence the reader met while the writer was behind.
    std::vector<std::int16_t> music_got;
    const std::uint64_t underruns = ring.underruns();
    for (std::size_t i = 0; i + 1 < got.size(); i += 2)
        if (got[i] != 0 || got[i + 1] != 0) music_got.insert(music_got.end(), {got[i], got[i + 1]});
    EXPECT_EQ(music_got, music) << underruns << " underruns";
}

// ---------------------------------------------------------------- the silent output

TEST(LiveSilentSink, TheHeardTimeIsTheClockAndWaitsForTheShowWhenItFallsBehind) {
    clock_sound_sink sink(1000, 2, 250);
    const auto music = ramp(400, 2);
    EXPECT_EQ(sink.room(0), 250u);
    sink.write(music.data(), 250);
    EXPECT_EQ(sink.room(0), 0u);
    EXPECT_EQ(sink.heard_ns(10 * one_ms), 0) << "not started";
    sink.start(1000 * one_ms);
    EXPECT_EQ(sink.heard_ns(1100 * one_ms), 100 * one_ms);
    EXPECT_EQ(sink.room(1100 * one_ms), 100u) << "room comes as the clock runs";
    // The show stalls: the clock stops at the end of what was written.
    EXPECT_EQ(sink.heard_ns(1400 * one_ms), 250 * one_ms);
    EXPECT_EQ(sink.heard_ns(1500 * one_ms), 250 * one_ms);
    EXPECT_EQ(sink.underruns(), 1u);
    sink.write(music.data(), 150);
    EXPECT_EQ(sink.heard_ns(1550 * one_ms), 300 * one_ms) << "and goes on from there";
    sink.end();
    EXPECT_EQ(sink.heard_ns(9000 * one_ms), 400 * one_ms);
    EXPECT_EQ(sink.underruns(), 1u) << "the end is no underrun";
}

// ---------------------------------------------------------------- outputs

TEST(LiveAudioOutput, NoSoundNeedsNoThreadAndItsSinkFollowsTheClock) {
    const int threads_before = thread_count();
    audio_output out;
    int error = 0;
    ASSERT_TRUE(out.open({true, "", 22050, 1, 8, 0}, 250 * one_ms, &error));
    EXPECT_TRUE(out.silent());
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_EQ(out.sink().room(0), 22050u / 4);
    const auto music = ramp(22050, 1);
    out.sink().write(music.data(), out.sink().room(0));
    const std::int64_t t0 = monotonic_ns();
    out.sink().start(t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::int64_t heard = out.sink().heard_ns(monotonic_ns());
    EXPECT_GE(heard, 30 * one_ms);
    EXPECT_LE(heard, 250 * one_ms);
}

TEST(LiveAudioOutput, DiskDriverGetsExactlyTheMusicWritten) {
    // SDL's "disk" driver stands in for a sound card: it takes buffers at
    // the pace of real time and writes them to a file. In 8-bit mono the
    // output gets the top byte of each sample, offset by half the range.
    const std::string file = fixture::fresh_dir("live_disk_audio") + "/out.raw";
    scoped_env driver("SDL_AUDIODRIVER", "disk");
    scoped_env path("SDL_DISKAUDIOFILE", file.c_str());
    const int threads_before = thread_count();
    auto player = load(fast_song(), 22050, 1);
    std::vector<std::int16_t> music(22050 / 2);
    player->render(music.data(), music.size());
    {
        audio_system sdl;
        int error = 0;
        ASSERT_TRUE(sdl.start(&error));
        EXPECT_EQ(sdl.driver(), "disk");
        EXPECT_TRUE(sdl.has_sound_card());  // asked for by name, so it counts
        EXPECT_TRUE(sdl.probe("", &error));
        audio_output out;
        ASSERT_TRUE(out.open({false, "", 22050, 1, 8, 0}, 250 * one_ms, &error)) << error << " " << SDL_GetError();
        EXPECT_EQ(out.buffer_frames(), buffer_frames_for(22050));
        platform::player::sound_sink& sink = out.sink();
        std::size_t written = 0;
        sink.start(monotonic_ns());
        while (written < music.size()) {
            const std::size_t n = std::min(sink.room(monotonic_ns()), music.size() - written);
            sink.write(music.data() + written, n);
            written += n;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sink.end();
        while (sink.heard_ns(monotonic_ns()) < sink.written_ns())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(sink.underruns(), 0u);
        out.close();
        sdl.stop();
    }
    EXPECT_EQ(thread_count(), threads_before);
    // Silence before the start and after the end; in between the music,
    // every sample of it.
    const std::vector<std::uint8_t> written = fixture::read_bytes(file);
    std::vector<std::uint8_t> expected(music.size());
    for (std::size_t i = 0; i < music.size(); ++i) expected[i] = static_cast<std::uint8_t>((music[i] >> 8) + 128);
    const auto at = std::search(written.begin(), written.end(), expected.begin(), expected.end());
    ASSERT_NE(at, written.end()) << "the music is in the file, unbroken";
    EXPECT_TRUE(std::all_of(written.begin(), at, [](std::uint8_t b) { return b == 0x80; }));
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(expected.size()), written.end(),
                            [](std::uint8_t b) { return b == 0x80; }));
}

TEST(LiveAudioOutput, FormatsTheKitCannotPlayAreRefused) {
    struct bad {
        int rate, channels, bits;
    };
    for (const bad b : {bad{4000, 2, 16}, bad{400000, 2, 16}, bad{48000, 3, 16}, bad{48000, 2, 24}}) {
        audio_output out;
        int error = 0;
        EXPECT_FALSE(out.open({true, "", b.rate, b.channels, b.bits, 0}, 250 * one_ms, &error));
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
        {"pulseaudio", nullptr, true}, {"alsa", "", true},     {"pipewire", "pipewire", true},
        {"dummy", nullptr, false},     {"dummy", "", false},   {"dummy", "alsa", false},
        {"dummy", "dummy", true},      {"disk", "disk", true}, {"DISK", "disk", true},
        {nullptr, nullptr, false},     {"", "disk", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driver_counts_as_sound_card(c.driver, c.requested), c.card)
            << (c.driver ? c.driver : "null") << " / " << (c.requested ? c.requested : "null");
}

}  // namespace
