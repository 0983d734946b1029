// The show program's settings from its environment, and where the picture
// goes in a window of any size.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/live/display_layout.h"
#include "platform/live/live_settings.h"
#include "platform/live/sdl_display.h"

namespace {

using namespace platform::live;

// Unset or empty text gives the default of 35; unlimited in any letter case gives 0; plain
// decimals with an optional exponent are read; zero, negatives, units, spaces, hex, infinities,
// NaN and overflowing values are refused.
TEST(LiveSettings, PaceIsPassesPerSecondOrUnlimited) {
    const struct {
        const char* text;
        // Refused reads as nullopt, kept apart from 0, which means unlimited; the text 0 itself is
        // refused.
        std::optional<double> pace;  // 0: unlimited
    } cases[] = {
        {nullptr, 35.0},
        {"", 35.0},
        {"35", 35.0},
        {"12.5", 12.5},
        {"1e3", 1000.0},
        {"unlimited", 0.0},
        {"UNLIMITED", 0.0},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"fast", std::nullopt},
        {"35fps", std::nullopt},
        {" 35", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e400", std::nullopt},
    };
    // A null text is printed as (unset) because streaming a null char pointer is undefined.
    for (const auto& c : cases) EXPECT_EQ(parse_pace(c.text), c.pace) << (c.text ? c.text : "(unset)");
}

TEST(LiveSettings, OtherSettingsTakeOnlySensibleValues) {
    EXPECT_EQ(parse_switch(nullptr), false);
    EXPECT_EQ(parse_switch("1"), true);
    EXPECT_EQ(parse_switch("yes"), true);
    EXPECT_EQ(parse_switch("0"), false);
    EXPECT_EQ(parse_switch("2"), std::nullopt);
    // Scale 0 stands for none given; initial_window below then takes its size from the desktop.
    EXPECT_EQ(parse_scale(nullptr), 0);
    EXPECT_EQ(parse_scale("3"), 3);
    EXPECT_EQ(parse_scale("16"), 16);
    for (const char* bad : {"0", "17", "2.5", "-1", "x"}) EXPECT_EQ(parse_scale(bad), std::nullopt) << bad;
    // Latency is bounded on both sides: -1 and 5000 are refused, and unset gives 0.
    EXPECT_EQ(parse_latency_ms(nullptr), 0.0);
    EXPECT_EQ(parse_latency_ms("40"), 40.0);
    for (const char* bad : {"-1", "5000", "soon"}) EXPECT_EQ(parse_latency_ms(bad), std::nullopt) << bad;
}

TEST(LiveSettings, ReadFromTheEnvironmentWithAReasonForABadValue) {
    std::map<std::string, std::string> env = {
        {"SHOW_PACE", "unlimited"},
        {"SHOW_FULLSCREEN", "1"},
        {"SHOW_SCALE", "4"},
        {"SHOW_AUDIO_DEVICE", "none"},
        {"SHOW_AUDIO_LATENCY_MS", "25"},
        {"SHOW_TIMING_LOG", "/tmp/t.log"},
        {"SHOW_HEADLESS", "1"},
        {"SHOW_VSYNC", "0"},
        {"SHOW_FRAME_LOG", "/tmp/f.txt"},
    };
    // Lookup by name that returns nullptr for unset variables, so read_settings is driven from the
    // map and never from the real environment; env is reassigned only between calls, which keeps
    // each returned pointer valid while it is read.
    auto get = [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    std::string why;
    auto s = read_settings(get, &why);
    ASSERT_TRUE(s) << why;
    EXPECT_EQ(s->pace, 0.0);
    EXPECT_TRUE(s->fullscreen);
    EXPECT_EQ(s->scale, 4);
    EXPECT_EQ(s->audio_device, "none");
    EXPECT_EQ(s->extra_latency_ms, 25.0);
    EXPECT_EQ(s->timing_log, "/tmp/t.log");
    EXPECT_TRUE(s->headless);
    EXPECT_FALSE(s->vsync);
    EXPECT_EQ(s->frame_log, "/tmp/f.txt");

    // An empty environment yields every default.
    env = {};
    s = read_settings(get, &why);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pace, 35.0);
    EXPECT_FALSE(s->fullscreen);
    EXPECT_EQ(s->scale, 0);
    EXPECT_EQ(s->audio_device, "");
    EXPECT_FALSE(s->headless);
    EXPECT_TRUE(s->vsync) << "presents at the display's refresh unless asked not to";
    EXPECT_EQ(s->frame_log, "");

    // A bad value fails the whole read, and the reason names both the variable and the text it
    // held.
    env = {{"SHOW_PACE", "warp"}};
    EXPECT_FALSE(read_settings(get, &why));
    EXPECT_NE(why.find("SHOW_PACE"), std::string::npos);
    EXPECT_NE(why.find("warp"), std::string::npos);

    // Switches refuse anything but their known words, and the reason names which switch was wrong.
    for (const char* name : {"SHOW_HEADLESS", "SHOW_VSYNC"}) {
        env = {{name, "maybe"}};
        EXPECT_FALSE(read_settings(get, &why));
        EXPECT_NE(why.find(name), std::string::npos);
    }
}

// ---------------------------------------------------------------- layout

TEST(LiveDisplayLayout, FourThreeAsLargeAsFitsCentred) {
    const struct {
        int w, h;
        layout_rect r;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},       {960, 720, {0, 0, 960, 720}},
        {1920, 1080, {240, 0, 1440, 1080}}, {1280, 1024, {0, 32, 1280, 960}},
        {1000, 1000, {0, 125, 1000, 750}},  {321, 240, {0, 0, 320, 240}},
        {2560, 1440, {320, 0, 1920, 1440}}, {0, 480, {0, 0, 0, 0}},
    };
    // fit_4_3 gives the largest centred 4:3 rectangle that fits: 1920x1080 is height-bound at
    // 1440x1080 with x offset (1920-1440)/2 = 240; 1280x1024 is width-bound at 1280x960 with y
    // offset 32; 321x240 rounds its offset down to 0; zero width gives an empty rectangle.
    for (const auto& c : cases) EXPECT_EQ(fit_4_3(c.w, c.h), c.r) << c.w << "x" << c.h;
}

TEST(LiveDisplayLayout, SharpScalingGoesToTheWholeMultiplesJustAbove) {
    const struct {
        int w, h;
        sharp_factors f;
    } cases[] = {
        {320, 240, {1, 2}},   {640, 480, {2, 3}}, {960, 720, {3, 4}},  {1440, 1080, {5, 6}},
        {1600, 1200, {5, 6}}, {200, 150, {1, 1}}, {1280, 960, {4, 5}},
    };
    // In every case here each factor is the window dimension over 320 or 200, rounded up:
    // 1440x1080 gives 4.5 to 5 and 5.4 to 6, while 1600x1200 divides exactly into 5 and 6.
    for (const auto& c : cases) EXPECT_EQ(sharp_scale(c.w, c.h), c.f) << c.w << "x" << c.h;
}

TEST(LiveDisplayLayout, InitialWindowSizeFromTheScaleOrTheDesktop) {
    // A given scale fixes the size at that multiple of 320x240 whatever the desktop; scale 0 picks
    // a size from the desktop instead.
    EXPECT_EQ(initial_window(3, 1920, 1080), (layout_rect{0, 0, 960, 720}));
    EXPECT_EQ(initial_window(0, 1280, 1024), (layout_rect{0, 0, 960, 720}));
    EXPECT_EQ(initial_window(0, 2560, 1440), (layout_rect{0, 0, 1600, 1200}));
    EXPECT_EQ(initial_window(0, 800, 600), (layout_rect{0, 0, 640, 480}));  // never smaller than twice
}

TEST(LiveDisplayLayout, OnlyAVisibleVideoDriverCountsAsADisplay) {
    // Only drivers that draw count; offscreen and dummy in any letter case, the empty name and no
    // name at all do not.
    for (const char* shows : {"x11", "wayland", "KMSDRM"}) EXPECT_TRUE(driver_shows_a_window(shows)) << shows;
    for (const char* blind : {"offscreen", "dummy", "DUMMY", "", static_cast<const char*>(nullptr)})
        EXPECT_FALSE(driver_shows_a_window(blind)) << (blind ? blind : "(none)");
}

// What the user reads when no window can be shown: the display that could
// not be opened, or the driver that shows nothing and how to ask for that
// on purpose.
TEST(LiveDisplayLayout, NoDisplayReasonNamesWhatCouldNotBeOpened) {
    const struct {
        const char* what;
        video_attempt attempt;
        std::string reason;
    } cases[] = {
        {"an X server that is not running, SDL fell back on offscreen",
         {":99", "", "", "offscreen", ""},
         "cannot open the display :99"},
        {"no X server and SDL started nothing",
         {":99", "", "", "", "No available video device"},
         "cannot open the display :99"},
        {"Wayland only", {"", "wayland-1", "", "offscreen", ""}, "cannot open the Wayland display wayland-1"},
        {"both", {":0", "wayland-0", "", "", "x"}, "cannot open the display :0 nor the Wayland display wayland-0"},
        {"no desktop at all",
         {"", "", "", "", "kmsdrm not available"},
         "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"a driver asked for by name that fails",
         {":99", "", "x11", "", "No available video device"},
         "cannot open the display :99 with SDL_VIDEODRIVER=x11 (No available video device)"},
        {"the dummy driver asked for by name",
         {":0", "", "dummy", "dummy", ""},
         "SDL_VIDEODRIVER=dummy shows no picture (SHOW_HEADLESS=1 plays the show without one on purpose)"},
        {"the offscreen driver asked for by name, in other letters",
         {"", "", "OFFSCREEN", "offscreen", ""},
         "SDL_VIDEODRIVER=OFFSCREEN shows no picture (SHOW_HEADLESS=1 plays the show without one on purpose)"},
    };
    // Each case fills a video_attempt with the X display, the Wayland display, the driver asked
    // for, the driver that started and SDL's error text; the reason names whichever displays were
    // set, adds the error only when a driver was asked for by name, and for a driver that shows
    // nothing points to SHOW_HEADLESS.
    for (const auto& c : cases) EXPECT_EQ(no_display_reason(c.attempt), c.reason) << c.what;
}

}  // namespace
