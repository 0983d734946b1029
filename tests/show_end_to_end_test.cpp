// The whole show on the virtual back end, from start-up to text mode.
#include <gtest/gtest.h>

#include "show/show_main.h"
#include "tests/support/show_fixture.h"

namespace {

TEST(ShowEndToEnd, RunsAllScenesAndEndsQuietly) {
    const std::string dir = fixture::show_dir("e2e_plain", fixture::marked_data(), fixture::song(fixture::show_length_song()));
    const fixture::run_record r = fixture::run(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.events.size(), 2u * scene_call_count);
    for (const auto& e : r.events) {
        std::printf("%2d %-30s %-5s retrace %6lld  t %9.3f  pos %2d row %2d\n", e.number, e.name, e.begin ? "begin" : "end",
                    static_cast<long long>(e.retrace), static_cast<double>(e.time_ns) / 1e9, e.music.position, e.music.row);
    }
}

}  // namespace
