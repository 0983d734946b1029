// The music clock the scenes wait on, against songs made for each case.
#include <gtest/gtest.h>

#include <vector>

#include "platform/virtual_backend.h"
#include "show/music_clock.h"
#include "tests/support/show_fixture.h"

namespace {

constexpr std::int64_t ms = 1000000;
// At tempo 125 and speed 6 a row lasts 6 ticks of 20 ms.
constexpr std::int64_t row_ns = 120 * ms;

struct read {
    std::int32_t position, row;
    friend bool operator==(const read&, const read&) = default;
};

// Records what every poll returned.
std::vector<read>* record_polls(platform::virtual_backend& b) {
    auto* reads = new std::vector<read>;
    b.on_poll = [reads](const kit_play_status_record& s) { reads->push_back({s.position, s.row}); };
    return reads;
}

TEST(MusicClock, ReadsPositionPatternAndRowOfTheRowThatStartedLast) {
    xm::simple_song s = fixture::show_length_song();
    xm::song m = xm::make_simple_song(s);
    m.orders = {3, 1, 2};  // positions play patterns 3, 1, 2
    fixture::music_session session(xm::serialise(m));
    session.backend.advance_to(row_ns * 64 + row_ns * 5 + row_ns / 2);
    poll_music_clock();
    EXPECT_EQ(music_position, 1);
    EXPECT_EQ(music_pattern, 1);
    EXPECT_EQ(music_row, 5);
    session.backend.advance_to(row_ns * 128 + row_ns * 63 + row_ns / 2);
    poll_music_clock();
    EXPECT_EQ(music_position, 2);
    EXPECT_EQ(music_pattern, 2);
    EXPECT_EQ(music_row, 63);
}

TEST(MusicClock, RowOneWaitStartedOnRowOneEndsAtItsFirstPoll) {
    fixture::music_session session(fixture::song(fixture::show_length_song()));
    session.backend.advance_to(row_ns + row_ns / 2);
    std::unique_ptr<std::vector<read>> reads(record_polls(session.backend));
    wait_for_row(1);
    EXPECT_EQ(reads->size(), 1u);
    EXPECT_EQ(music_row, 1);
}

TEST(MusicClock, RowWaitStartedPastItsRowWaitsForTheNextPattern) {
    fixture::music_session session(fixture::song(fixture::show_length_song()));
    session.backend.advance_to(40 * row_ns + row_ns / 2);
    wait_for_row(32);
    EXPECT_EQ(music_position, 1);
    EXPECT_EQ(music_row, 32);
    // Polled at the pace of a scene that never waits for the retrace, the
    // wait ends within one pass of row 32 starting.
    const std::int64_t row_32 = 64 * row_ns + 32 * row_ns;
    EXPECT_GE(session.backend.now_ns(), row_32);
    EXPECT_LT(session.backend.now_ns(), row_32 + 1000 * ms / 35 + ms);
}

TEST(MusicClock, BusyWaitSeesEveryRowEvenOfTheFastestSongs) {
    // Rows of 2.5/255 s (tempo 255, speed 1), three of them within one
    // pass at pace 34: a busy wait polls about every millisecond, reads
    // every row in turn and ends on row 32 of the first pattern.
    platform::virtual_options o;
    o.pace = 34;
    fixture::music_session session(fixture::song(fixture::fast_song()), o);
    session.backend.advance_to(4900000);
    std::unique_ptr<std::vector<read>> reads(record_polls(session.backend));
    wait_for_row(32);
    EXPECT_EQ(music_position, 0);
    EXPECT_EQ(music_row, 32);
    for (std::size_t i = 1; i < reads->size(); ++i) {
        const read& a = (*reads)[i - 1];
        const read& b = (*reads)[i];
        EXPECT_TRUE(b == a || (b.position == a.position && b.row == a.row + 1))
            << a.position << ":" << a.row << " then " << b.position << ":" << b.row;
    }
    // Within a millisecond of row 32 starting.
    const double row_32_s = 32 * 2.5 / 255;
    EXPECT_GE(static_cast<double>(session.backend.now_ns()) / 1e9, row_32_s);
    EXPECT_LT(static_cast<double>(session.backend.now_ns()) / 1e9, row_32_s + 0.0021);
}

TEST(MusicClock, SongLoopsToItsRestartPosition) {
    xm::simple_song s = fixture::fast_song();
    s.patterns = 4;
    s.restart_position = 2;
    fixture::music_session session(fixture::song(s));
    std::vector<std::int32_t> positions;
    for (int k = 0; k < 400; ++k) {
        session.backend.advance_to(static_cast<std::int64_t>(k) * 20 * ms);
        poll_music_clock();
        if (positions.empty() || positions.back() != music_position) positions.push_back(music_position);
    }
    // 8 s of patterns of 0.63 s: 0, 1, 2, 3 and then 2, 3 again and again.
    ASSERT_GE(positions.size(), 10u);
    for (std::size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ(positions[i], i < 4 ? static_cast<std::int32_t>(i) : 2 + static_cast<std::int32_t>(i % 2)) << i;
}

TEST(MusicClock, SyncReadsMinusOneUntilTheFirstSyncCommand) {
    xm::song m = xm::make_simple_song(fixture::show_length_song());
    m.patterns[1].at(8, 1).effect = xm::effect::sync;
    m.patterns[1].at(8, 1).parameter = 0x42;
    fixture::music_session session(xm::serialise(m));
    session.backend.advance_to(64 * row_ns + 7 * row_ns + row_ns / 2);
    poll_music_clock();
    EXPECT_EQ(music_sync, -1);
    session.backend.advance_to(64 * row_ns + 8 * row_ns + row_ns / 2);
    poll_music_clock();
    EXPECT_EQ(music_sync, 0x42);
    // It keeps the last value met.
    session.backend.advance_to(3 * 64 * row_ns);
    poll_music_clock();
    EXPECT_EQ(music_sync, 0x42);
}

TEST(MusicClock, FailedPollIsFatal) {
    fixture::music_session session(fixture::song(fixture::show_length_song()));
    session.backend.add_fault({platform::kit_op::status, kit_device_hardware_failure, 2});
    poll_music_clock();
    poll_music_clock();
    try {
        poll_music_clock();
        FAIL() << "the third poll should have ended the show";
    } catch (const platform::show_exit& e) {
        EXPECT_EQ(e.status, 255);
    }
    EXPECT_EQ(session.backend.console_text(), "MIDAS error: Sound Device hardware failure\n");
}

}  // namespace
